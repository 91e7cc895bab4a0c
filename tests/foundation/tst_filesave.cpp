/*
 * Checks that SaveStringsToFile writes lines as CRLF text and that a save that fails leaves the
 * old file's bytes, with no further file left in its folder. FailingOps installs itself through
 * SetFileSaveOps for as long as it lives, fails one chosen step with a chosen errno and passes
 * every other call to the base TFileSaveOps; each data row of failedStepKeepsOldFile picks one
 * step. Other slots use a small mounted file system, chmod, chown, a symlink and the umask to
 * check that bytes, mode, owner and link survive a save and that a read-only file is refused.
 */
#include "MyIniFil.h"
#include "SmallDisk.h"
#include "UCfg.h"
#include "UFileSave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, which differs from any expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// lstat reads a symlink itself, not its target, so a link can be checked to stay a link; st starts
// zeroed, which is what a failed lstat leaves.
struct stat statOf(const QString &path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// A disk that fails one step of a save with the given error, as a full disk, a failing
// device or a quota does.
class FailingOps : public TFileSaveOps
{
public:
    // One step for each system call of a save that can fail; OnShortWrite fails the write only
    // after a partial one.
    enum Step { OnCreate, OnWrite, OnShortWrite, OnSync, OnClose, OnRename };
    FailingOps(Step step, int error)
        : m_step(step)
        , m_error(error)
    {
        // Registered only while this object lives; the destructor unregisters it.
        SetFileSaveOps(this);
    }
    ~FailingOps() override { SetFileSaveOps(nullptr); }

    int Create(const char *path, int flags, unsigned mode) override
    {
        return m_step == OnCreate ? fail() : TFileSaveOps::Create(path, flags, mode);
    }
    long Write(int fd, const char *data, std::size_t size) override
    {
        if (m_step == OnWrite)
            return fail();
        // The first write takes at most 10 of the 5000 and more bytes and the next call fails, so
        // the save meets a partial write before the error.
        if (m_step == OnShortWrite) {
            // The first call finds room for a few bytes, the next none.
            if (m_wrote)
                return fail();
            m_wrote = true;
            return TFileSaveOps::Write(fd, data, qMin<std::size_t>(size, 10));
        }
        return TFileSaveOps::Write(fd, data, size);
    }
    int Sync(int fd) override { return m_step == OnSync ? fail() : TFileSaveOps::Sync(fd); }
    int Close(int fd) override
    {
        if (m_step != OnClose)
            return TFileSaveOps::Close(fd);
        // The descriptor is closed for real before the failure is reported, as when a quota error
        // shows only at close.
        TFileSaveOps::Close(fd);
        return fail();
    }
    int Rename(const char *from, const char *to) override
    {
        return m_step == OnRename ? fail() : TFileSaveOps::Rename(from, to);
    }

private:
    int fail()
    {
        // errno carries the injected error, whose strerror text the reason must contain.
        errno = m_error;
        return -1;
    }
    Step m_step;
    int m_error;
    bool m_wrote = false;
};

const QStringList kOld { "[PageSetup]", "Page1Top=970", "[Fonts]", "MaxFontIdx=1", "Font1=Arial;8;" };
// kOld as it lies on disk: each line ended by CRLF.
const QByteArray kOldBytes = "[PageSetup]\r\nPage1Top=970\r\n[Fonts]\r\nMaxFontIdx=1\r\nFont1=Arial;8;\r\n";
} // namespace

class TestFileSave : public QObject
{
    Q_OBJECT

private slots:
    // Whichever step fails, the save reports it with the system's reason and the old file
    // stays whole; no temporary file is left behind.
    void failedStepKeepsOldFile_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("expected"); // part of the reason
        // Each row pairs a step with an errno and a piece of the reason text expected for it.
        QTest::newRow("disk full at the first write") << int(FailingOps::OnWrite) << ENOSPC << "geschrieben";
        QTest::newRow("disk full after some bytes") << int(FailingOps::OnShortWrite) << ENOSPC << "geschrieben";
        QTest::newRow("device fails on sync") << int(FailingOps::OnSync) << EIO << "Datenträger";
        QTest::newRow("quota reported at close") << int(FailingOps::OnClose) << EDQUOT << "geschrieben";
        QTest::newRow("rename refused") << int(FailingOps::OnRename) << EACCES << "ersetzt";
        QTest::newRow("folder not writable") << int(FailingOps::OnCreate) << EACCES << "Im Ordner";
    }
    void failedStepKeepsOldFile()
    {
        QFETCH(int, step);
        QFETCH(int, error);
        QFETCH(QString, expected);
        // A new directory per row, so the final listing sees only this row's files.
        QTemporaryDir dir;
        const QString file = dir.filePath("layout.form");
        QVERIFY(SaveStringsToFile(file, kOld));

        QString reason;
        {
            FailingOps ops(FailingOps::Step(step), error);
            // 5000 characters, so the content is longer than the 10 bytes of the short write.
            QVERIFY(!SaveStringsToFile(file, { "[PageSetup]", QString(5000, 'x') }, &reason));
        }
        QCOMPARE(readAll(file), kOldBytes);
        QVERIFY2(reason.contains(expected), qPrintable(reason));
        QVERIFY2(reason.contains(QString::fromLocal8Bit(std::strerror(error))), qPrintable(reason));
        // Hidden is included so that a leftover temporary file with a dot name would also show.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "layout.form" });
    }

    // A real full file system: the old layout survives and the INI writer says so.
    void fullDiskKeepsOldFile()
    {
        SmallDisk disk(16);
        // Mounting needs root, so without it the slot is skipped, not failed.
        if (!disk.mounted())
            QSKIP("needs root to mount a small file system");
        const QString file = disk.path("evn.form");
        QStringList old;
        for (int i = 0; i < 60; ++i)
            old << QStringLiteral("K%1=Text %1;100;200;L;4;1").arg(i);
        // The 60 lines fit before Fill takes the free space that is left.
        QVERIFY(SaveStringsToFile(file, old));
        const QByteArray before = readAll(file);
        disk.Fill();

        QStringList bigger = old;
        // 400 lines in all need more space than the full disk has.
        for (int i = 60; i < 400; ++i)
            bigger << QStringLiteral("K%1=Text %1;100;200;L;4;1").arg(i);
        QString reason;
        QVERIFY(!SaveStringsToFile(file, bigger, &reason));
        QVERIFY2(reason.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(reason));
        QCOMPARE(readAll(file), before);

        TMyIniFile ini(file);
        // The INI writer saves by the same path: it reports failure, keeps a reason and leaves the
        // file as it was.
        QVERIFY(!ini.WriteString("Konstanten", "K999", QString(8000, 'y')));
        QVERIFY(!ini.LastError().isEmpty());
        QCOMPARE(readAll(file), before);
    }

    // The saved file is the same file to its users: permissions, owner and link stay.
    void keepsModeOwnerAndLink()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("shared.form");
        QVERIFY(SaveStringsToFile(file, kOld));
        // Mode 0664, which differs from what the umask would give a new file, so keeping it is
        // visible.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0664) == 0);
        const bool root = ::geteuid() == 0;
        // Owner and group can only be changed as root; the IDs differ from the current user's.
        if (root)
            QVERIFY(::chown(QFile::encodeName(file).constData(), 4321, 4322) == 0);

        QVERIFY(SaveStringsToFile(file, { "[Fonts]" }));
        QCOMPARE(statOf(file).st_mode & 07777, mode_t(0664));
        if (root) {
            QCOMPARE(statOf(file).st_uid, uid_t(4321));
            QCOMPARE(statOf(file).st_gid, gid_t(4322));
        }

        const QString link = dir.filePath("link.form");
        QVERIFY(QFile::link(file, link));
        // Saving through the link writes the target, and the link stays a link.
        QVERIFY(SaveStringsToFile(link, { "[Listen]" }));
        QVERIFY(S_ISLNK(statOf(link).st_mode));
        QCOMPARE(readAll(file), QByteArray("[Listen]\r\n"));

        // A new file gets what the umask allows, not owner-only.
        const mode_t mask = ::umask(022);
        QVERIFY(SaveStringsToFile(dir.filePath("new.form"), kOld));
        ::umask(mask);
        QCOMPARE(statOf(dir.filePath("new.form")).st_mode & 07777, mode_t(0644));
    }

    // A read-only file is not replaced, also for root; the reason says so.
    void refusesReadOnlyFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("locked.form");
        QVERIFY(SaveStringsToFile(file, kOld));
        // Mode 0444; after the refused save both the bytes and the mode must be unchanged.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
        QString reason;
        QVERIFY(!SaveStringsToFile(file, { "[Fonts]" }, &reason));
        QVERIFY2(reason.contains("schreibgeschützt"), qPrintable(reason));
        QCOMPARE(readAll(file), kOldBytes);
        QCOMPARE(statOf(file).st_mode & 07777, mode_t(0444));
    }
};

// Runs the slots without a GUI, in the order they are declared.
QTEST_GUILESS_MAIN(TestFileSave)
#include "tst_filesave.moc"
