/*
 * Sets up one run of the importer program against a fresh database. The constructor writes the
 * tariffs, module 1's import settings and four separated layouts into that database and creates an
 * import folder inside a temporary working folder. A test then places files with Drop, builds the
 * command line with Arguments, configures a QProcess with Prepare and checks the outcome through
 * Count, DailyLog or the journal folder. Every path lies below the temporary folder, so each site
 * starts with an empty import, log and data folder.
 */
#pragma once

// A site for running the importer program: a fresh database with the import settings of
// module 1 (file import from a folder) and the tariffs, a working folder and an import folder.

#include "ImportFixtures.h"
#include "MyDBIniFil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class ImportSite
{
public:
    // Members are destroyed in reverse order, so db is released before the fresh database that fdb
    // holds.
    FreshDatabase fdb;
    QTemporaryDir work;
    QString importDir;
    QSqlDatabase db;

    explicit ImportSite(bool nstAuto = true, bool killFirst = false)
    {
        // Opens the connection named site; the store, Count and the tests all use it.
        db = fdb.open(QStringLiteral("site"));
        importDir = QDir(work.path()).filePath(QStringLiteral("import"));
        QDir().mkpath(importDir);
        // Tariffs and import settings go into the database through this store, under the name
        // hospital.ini.
        TMyDBIniFile store(db, QStringLiteral("hospital.ini"));
        ImportFixtures::Tariffs(store);
        TGebSatzDefault s;
        ImportFixtures::BaseSettings(s);
        // The importer takes *.txt files from importDir; KillFirst and isNstAuto come from the
        // constructor arguments.
        s.FileDir = importDir;
        s.FileMask = QStringLiteral("*.txt");
        s.KillFirst = killFirst;
        s.TimerTime = 1;
        s.isNstAuto = nstAuto;
        // All four directions get the separated layout from Layout, and all four are enabled.
        std::array<TSetGS, 4> layouts{ImportFixtures::Layout(1), ImportFixtures::Layout(2), ImportFixtures::Layout(3),
                                      ImportFixtures::Layout(4)};
        SaveImportModule(store, TGebStore::Database, QStringLiteral("1"), s,
                         {&layouts[0], &layouts[1], &layouts[2], &layouts[3]}, {true, true, true, true});
    }

    // Writes a file beside the folder and moves it in, as an exchange's writer would.
    void Drop(const QString &name, const QList<QByteArray> &lines)
    {
        // The file is written under a .part name outside the import folder and renamed into it at
        // the end, so the folder never shows a half-written *.txt file; if opening fails the
        // rename still runs, with no file to move.
        const QString tmp = QDir(work.path()).filePath(name + QStringLiteral(".part"));
        QFile f(tmp);
        if (f.open(QIODevice::WriteOnly)) {
            for (const QByteArray &l : lines)
                f.write(l + "\r\n");
            f.close();
        }
        QFile::rename(tmp, QDir(importDir).filePath(name));
    }

    QStringList Arguments(const QStringList &extra = {}) const
    {
        const TConnectionValues v = fdb.values();
        // Module 1 plus the database file, user and password of the fresh database; extra
        // arguments follow these four.
        return QStringList{QStringLiteral("/I=1"), QStringLiteral("/D=") + v.file, QStringLiteral("/N=") + v.user,
                           QStringLiteral("/P=") + v.password}
               + extra;
    }

    static QString Program()
    {
        // The program is looked up in the folder named by QUORPBX_BIN_DIR, which the test
        // environment has to set.
        return QDir(qEnvironmentVariable("QUORPBX_BIN_DIR")).filePath(QStringLiteral("quorPBXImp"));
    }

    void Prepare(QProcess &p, const QStringList &args) const
    {
        // Starts from the test's own environment and only overrides the entries below, so the
        // child process inherits everything else.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORPBX_START_WAIT_MS"), QStringLiteral("0"));
        env.insert(QStringLiteral("QUORPBX_NO_DIALOGS"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUORPBX_FILE_SETTLE_MS"), QStringLiteral("0"));
        env.insert(QStringLiteral("QUORPBX_LOCK_STALE_MS"), QStringLiteral("1000"));
        // The journals of this site's importers (the user's data folder of the site).
        env.insert(QStringLiteral("XDG_DATA_HOME"), DataHome());
        p.setProcessEnvironment(env);
        // The working folder is the temporary one, which is where DailyLog and LogFile look for
        // the Log folder.
        p.setWorkingDirectory(work.path());
        p.setProgram(Program());
        p.setArguments(args);
        // The importer's error output goes straight to the test's stderr; only standard output
        // stays readable from the QProcess.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    QString DataHome() const { return QDir(work.path()).filePath(QStringLiteral("data")); }
    // Depends on XDG_DATA_HOME being set to DataHome(), as Prepare does, for the importer to write
    // its journal here.
    QString JournalDir() const { return DataHome() + QStringLiteral("/quorPBX/Journal"); }

    int Count(const QString &sql, const QVariantList &params = {}) const
    {
        // A failed query and a count of zero both give 0.
        return ImportFixtures::Value(db, sql, params).toInt();
    }

    QString DailyLog() const
    {
        // Reads today's log by the current date, so a run that crosses midnight would look for the
        // wrong name; a missing file gives an empty string.
        QFile f(QDir(work.path()).filePath(QStringLiteral("Log/quorPBX") + QDate::currentDate().toString("yyyyMMdd")
                                           + QStringLiteral(".log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
};
