#pragma once

// A quorPBX site on a real Firebird server: the fixture's server, a database on it made by
// quorpbx-createdb, a connection of the test, and the programs started as a site starts them.

#include "../importer/ImportFixtures.h"
#include "FirebirdServer.h"
#include "MyDBIniFil.h"
#include "USqlBind.h"
#include "WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

class ServerSite
{
public:
    FirebirdServer server;
    QTemporaryDir work;
    QString path; // the database file on the server's side
    QString url; // localhost/<port>:<path>

    ServerSite()
    {
        path = server.dataDir() + QStringLiteral("/hospital.fdb");
        url = server.url(path);
    }
    ~ServerSite()
    {
        if (QSqlDatabase::contains(m_connection)) {
            QSqlDatabase::database(m_connection, false).close();
            QSqlDatabase::removeDatabase(m_connection);
        }
    }

    static QString Bin(const QString &program)
    {
        return QDir(qEnvironmentVariable("QUORPBX_BIN_DIR", QCoreApplication::applicationDirPath())).filePath(program);
    }

    // Runs a program to its end; the exit code, -1 when it crashed or hung.
    static int Run(const QString &program, const QStringList &args, const QProcessEnvironment &env,
        QByteArray *output = nullptr, int timeoutMs = 120000)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(Bin(program), args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (output)
            *output = p.readAll();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QStringList Account() const
    {
        return { QStringLiteral("/N=") + server.user(), QStringLiteral("/P=") + server.password() };
    }

    bool Create(QByteArray *output = nullptr)
    {
        return Run(QStringLiteral("quorpbx-createdb"), QStringList { url } + Account(),
                   QProcessEnvironment::systemEnvironment(), output)
            == 0;
    }

    // The test's own connection; made anew when the server was restarted.
    QSqlDatabase Db()
    {
        QSqlDatabase db = QSqlDatabase::contains(m_connection)
            ? QSqlDatabase::database(m_connection, false)
            : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_connection);
        if (!db.isOpen()) {
            db.setDatabaseName(url);
            db.setUserName(server.user());
            db.setPassword(server.password());
            db.open();
        }
        return db;
    }
    void Reconnect() { QSqlDatabase::database(m_connection, false).close(); }

    qlonglong Count(const QString &sql, const QVariantList &params = {})
    {
        QSqlDatabase db = Db();
        QSqlQuery q(db);
        if (!q.prepare(sql) || (BindAll(q, params), !q.exec()) || !q.next()) {
            qWarning() << sql << q.lastError().text();
            return -1;
        }
        return q.value(0).toLongLong();
    }

    // Module m imports the files of <work>/import<m> (the import tests' record layout).
    QString ImportDir(int module) const { return work.filePath(QStringLiteral("import%1").arg(module)); }
    bool AddModule(int module)
    {
        QDir().mkpath(ImportDir(module));
        TMyDBIniFile store(Db(), QStringLiteral("hospital.ini"));
        TGebSatzDefault s;
        ImportFixtures::BaseSettings(s);
        s.FileDir = ImportDir(module);
        s.FileMask = QStringLiteral("*.txt");
        s.TimerTime = 1;
        s.isNstAuto = true;
        std::array<TSetGS, 4> layouts { ImportFixtures::Layout(1), ImportFixtures::Layout(2), ImportFixtures::Layout(3),
            ImportFixtures::Layout(4) };
        for (TSetGS &l : layouts)
            l.Module = QString::number(module);
        return SaveImportModule(store, TGebStore::Database, QString::number(module), s,
            { &layouts[0], &layouts[1], &layouts[2], &layouts[3] }, { true, true, true, true });
    }
    void Tariffs()
    {
        TMyDBIniFile store(Db(), QStringLiteral("hospital.ini"));
        ImportFixtures::Tariffs(store);
    }

    // Writes a file beside the folder and moves it in, as an exchange's writer would.
    void Drop(int module, const QString &name, const QList<QByteArray> &lines)
    {
        const QString tmp = work.filePath(name + QStringLiteral(".part"));
        QFile f(tmp);
        if (f.open(QIODevice::WriteOnly)) {
            for (const QByteArray &l : lines)
                f.write(l + "\r\n");
            f.close();
        }
        QFile::rename(tmp, QDir(ImportDir(module)).filePath(name));
    }

    // The importer of a module, in a working folder of its own.
    void PrepareImporter(QProcess &p, int module, const QStringList &extra = {},
        const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment())
    {
        const QString dir = work.filePath(QStringLiteral("importer%1").arg(module));
        QDir().mkpath(dir);
        QProcessEnvironment env = base;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORPBX_START_WAIT_MS"), QStringLiteral("0"));
        env.insert(QStringLiteral("QUORPBX_NO_DIALOGS"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUORPBX_FILE_SETTLE_MS"), QStringLiteral("0"));
        // The importers' journals stay in the site.
        env.insert(QStringLiteral("XDG_DATA_HOME"), work.filePath(QStringLiteral("data")));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir);
        p.setProgram(Bin(QStringLiteral("quorPBXImp")));
        p.setArguments(
            QStringList { QStringLiteral("/I=%1").arg(module), QStringLiteral("/D=") + url } + Account() + extra);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    QString ImporterLog(int module) const
    {
        QFile f(work.filePath(QStringLiteral("importer%1/Log/quorPBX%2.log")
                                  .arg(module)
                                  .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().right(3000)) : QString();
    }

    // Every ledger row holds exactly the calls booked onto it, BUCHUNGEN one row per booked
    // call, and no record was stored twice (ZUSATZ1 carries each record's own number). Empty
    // when all holds, else what does not.
    QString LedgerFaults()
    {
        QStringList faults;
        auto zero = [&](const char *what, const QString &sql) {
            const qlonglong n = Count(sql);
            if (n != 0)
                faults << QStringLiteral("%1: %2").arg(QLatin1String(what)).arg(n);
        };
        zero("records stored twice",
            QStringLiteral("SELECT COUNT(*) FROM (SELECT ZUSATZ1 FROM CALLS GROUP BY ZUSATZ1 HAVING COUNT(*) > 1)"));
        zero("ledger rows unlike their calls",
            QStringLiteral("SELECT COUNT(*) FROM KASSENBUCH K WHERE K.TELE <> COALESCE((SELECT SUM(C.BETRAG) FROM "
                           "CALLS C WHERE C.EVENTID = K.EVENTID), 0) OR K.TELESUM <> K.TELE"));
        zero("persons whose BUCHUNGEN differ from their booked calls",
            QStringLiteral("SELECT COUNT(*) FROM PIN P WHERE (SELECT COALESCE(SUM(B.TELE), 0) FROM BUCHUNGEN B "
                           "WHERE B.PATID = P.PATID) <> (SELECT COALESCE(SUM(C.BETRAG), 0) FROM CALLS C WHERE "
                           "C.PATID = P.PATID AND C.EVENTID > 0)"));
        const qlonglong booked = Count(QStringLiteral("SELECT COUNT(*) FROM CALLS WHERE EVENTID > 0"));
        const qlonglong journal = Count(QStringLiteral("SELECT COUNT(*) FROM BUCHUNGEN"));
        if (booked != journal)
            faults << QStringLiteral("%1 booked calls, %2 BUCHUNGEN rows").arg(booked).arg(journal);
        return faults.join(QStringLiteral("; "));
    }

private:
    QString m_connection = QStringLiteral("serversite");
};

// The load of the server import tests: persons with PINs 4700 .. 4700 + LoadPersons - 1, tariff 1
// (12 cents a unit), one admission row each.
constexpr int LoadPersons = 12;

// Records of one module; every other one carries a PIN and is booked, the others are extension calls.
inline QList<QByteArray> LoadRecords(int module, int first, int count)
{
    QList<QByteArray> lines;
    for (int i = first; i < first + count; ++i) {
        const QByteArray pin = i % 2 ? QByteArray::number(4700 + i % LoadPersons) : QByteArray();
        lines << ImportFixtures::Record("O", QByteArray::number(200 + i % 7), "0301" + QByteArray::number(i), 1 + i % 5,
            pin, "07", "M" + QByteArray::number(module) + "-" + QByteArray::number(i));
    }
    return lines;
}

// A new database on the site's server with the tariffs, the modules and the load's persons.
inline void PrepareLoadSite(ServerSite &site, const QList<int> &modules)
{
    QVERIFY2(site.server.isValid(), qPrintable(site.server.error()));
    QByteArray out;
    QVERIFY2(site.Create(&out), out.constData());
    site.Tariffs();
    for (int m : modules)
        QVERIFY(site.AddModule(m));
    for (int i = 0; i < LoadPersons; ++i)
        QVERIFY(ImportFixtures::AddPerson(site.Db(), QString::number(4700 + i), 1) > 0);
}
