/*
 * Checks the dial-up providers and TModemRAS's connection watch against a temporary peers folder
 * and an executable shell script installed as pppd. initTestCase builds the folders, the peer
 * files and the script once, and the pppd tests read calls.log to see which arguments reached the
 * script and whether it was told to hang up. TPppdPeers is built either directly from a folder,
 * program and run directory, or through CreateDialupProvider when QUORPBX_DIALUP and PATH point at
 * them. FakeDialup drives TModemRAS's entry lookup and its link watch without any process. Links
 * left running are killed by endLinks, which runs after the argument test and again in
 * cleanupTestCase.
 */
#include "FakeDialup.h"
#include "UDialup.h"
#include "UModemRAS.h"

#include "WaitFor.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

// The dial-up providers and the connection watch.
class TestDialup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noDialupIsEmpty();
    void pppdEntriesAndLogonName();
    void pppdDialsWithArgumentList();
    void pppdDialsAndHangsUpEntriesOfItsFolder();
    void pppdRefusesUnlistedNames();
    void pppdFailedDialGivesCodeAndReason();
    void pppdActiveLinksByPidFile();
    void cleanupTestCase();
    void findAndSelectEntries();
    void watchHangsUpWhenLinksAreGone();
    void watchTimerRunsOnceASecond();

private:
    // Creates or truncates the file, and adds the owner's execute bits when the script must be
    // startable; a failing QVERIFY here returns from this helper only, and the calling test goes
    // on.
    void writeFile(const QString &path, const QByteArray &content, bool executable = false);
    // Returns calls.log as text, or an empty string while the file does not exist, which is what
    // the tests compare against right after QFile::remove.
    QString log() const;
    QTemporaryDir m_dir;
    void endLinks();
    // Paths below m_dir: the peer files, the directory for pid files, the folder put in front of
    // PATH, the pppd script inside it, and the file the script appends to.
    QString m_peers, m_run, m_bin, m_pppd, m_log;
};

void TestDialup::writeFile(const QString &path, const QByteArray &content, bool executable)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

QString TestDialup::log() const
{
    QFile f(m_log);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void TestDialup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QDir d(m_dir.path());
    m_peers = d.filePath(QStringLiteral("peers"));
    m_run = d.filePath(QStringLiteral("run"));
    QVERIFY(d.mkpath(m_peers));
    QVERIFY(d.mkpath(m_run));
    m_log = d.filePath(QStringLiteral("calls.log"));
    // A stand-in for pppd: records its arguments one per line and fails for a peer named "busy";
    // otherwise it leaves a process behind that keeps "the link" (its command line is pppd's
    // own) until it is told to end, as pppd does after "updetach".
    m_bin = d.filePath(QStringLiteral("bin"));
    QVERIFY(d.mkpath(m_bin));
    m_pppd = m_bin + QStringLiteral("/pppd");
    // The log path is single-quoted inside the script, so a temporary path with blanks stays one
    // word for the shell.
    const QByteArray log = "'" + m_log.toUtf8() + "'";
    // A first run (no STANDIN_LINK) logs each argument as "pppd [arg]" and exits 7 after printing
    // "line is busy" when $2, the peer path, ends in busy. Otherwise it starts itself again in the
    // background with STANDIN_LINK set to an unused temp name and waits until that copy creates
    // the file. The copy sets its TERM trap before the touch, so Dial returns only when a hang-up
    // will be logged as "hangup [peer path]".
    writeFile(m_pppd,
        "#!/bin/sh\n"
        "if [ -n \"$STANDIN_LINK\" ]; then\n"
        "  trap 'echo \"hangup [$2]\" >> "
            + log
            + "; exit 0' TERM\n"
              "  touch \"$STANDIN_LINK\"\n"
              "  while :; do sleep 0.1; done\n"
              "fi\n"
              "for a in \"$@\"; do echo \"pppd [$a]\" >> "
            + log
            + "; done\n"
              "case \"$2\" in *busy) echo 'line is busy'; exit 7;; esac\n"
              "ready=\"$(mktemp -u)\"\n"
              "STANDIN_LINK=\"$ready\" \"$0\" \"$@\" </dev/null >/dev/null 2>&1 &\n"
              "while [ ! -e \"$ready\" ]; do sleep 0.02; done\n"
              "rm -f \"$ready\"\n"
              "exit 0\n",
        true);
    // provider has a quoted user, a password line and a linkname; busy has a user but no password;
    // klinik begins with a device line; the name with ; and a blank tests argument passing;
    // provider~ must be neither listed nor dialled.
    writeFile(m_peers + QStringLiteral("/provider"),
        "# the provider\nnoauth\nuser \"kasse@klinik\"\npassword geheim123\nlinkname provider\n");
    writeFile(m_peers + QStringLiteral("/busy"), "user busyuser\n");
    writeFile(m_peers + QStringLiteral("/klinik"), "/dev/ttyS0 115200\nuser kasse\n");
    writeFile(m_peers + QStringLiteral("/a;touch pwned"), "user x\n");
    writeFile(m_peers + QStringLiteral("/provider~"), "user backup\n");
}

void TestDialup::noDialupIsEmpty()
{
    TNoDialup none;
    QVERIFY(!none.Available());
    QVERIFY(none.Entries().isEmpty());
    QVERIFY(!none.Dial(QStringLiteral("x")).Ok);
    TModemRAS ras(nullptr); // no provider: none
    QVERIFY(!ras.Available());
}

void TestDialup::pppdEntriesAndLogonName()
{
    TPppdPeers p(m_peers, m_pppd, m_run);
    QVERIFY(p.Available());
    // The expected list is in name order and leaves out provider~.
    QCOMPARE(p.Entries(),
        QStringList({ QStringLiteral("a;touch pwned"), QStringLiteral("busy"), QStringLiteral("klinik"),
            QStringLiteral("provider") }));
    QString user;
    bool hasPassword = false;
    // DialParams gives the user with its quotes removed, and only whether a password line exists.
    QVERIFY(p.DialParams(QStringLiteral("provider"), &user, &hasPassword));
    QCOMPARE(user, QStringLiteral("kasse@klinik"));
    QVERIFY(hasPassword);
    QVERIFY(p.DialParams(QStringLiteral("busy"), &user, &hasPassword));
    QCOMPARE(user, QStringLiteral("busyuser"));
    QVERIFY(!hasPassword);
    // A name with a path part is refused.
    QVERIFY(!p.DialParams(QStringLiteral("../provider"), &user, &hasPassword));
    // With the one-argument constructor, a folder that does not exist makes the provider
    // unavailable.
    QVERIFY(!TPppdPeers(m_dir.filePath(QStringLiteral("missing"))).Available());
}

void TestDialup::endLinks()
{
    // Links a failed check left up end with the test.
    TPppdPeers p(m_peers, m_pppd, m_run);
    // LinkProcess returns a pid above 0 while a link runs for the entry; SIGKILL cannot be
    // trapped, so no hangup line is logged.
    for (const QString &entry : p.Entries())
        if (const qint64 pid = p.LinkProcess(entry); pid > 0)
            ::kill(pid_t(pid), SIGKILL);
}

void TestDialup::cleanupTestCase()
{
    endLinks();
}

void TestDialup::pppdDialsWithArgumentList()
{
    // Removing the log first lets the exact comparison below see only this dial.
    QFile::remove(m_log);
    TPppdPeers p(m_peers, m_pppd, m_run);
    // A listed name with shell characters reaches pppd inside one argument and runs nothing else.
    const TDialResult r = p.Dial(QStringLiteral("a;touch pwned"));
    QVERIFY2(r.Ok, qPrintable(r.Reason));
    QVERIFY(r.Handle != 0);
    // For a folder given to the constructor the call is pppd file <peer path> updetach, each as
    // its own argument.
    QCOMPARE(
        log(), QStringLiteral("pppd [file]\npppd [") + m_peers + QStringLiteral("/a;touch pwned]\npppd [updetach]\n"));
    // touch would have created pwned in one of these folders if the name had been run by a shell.
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFile::exists(QDir(m_peers).filePath(QStringLiteral("pwned"))));
    p.HangUp(r.Handle);
    // Only the script's TERM trap writes a hangup line, so waiting up to 60 s for it shows HangUp
    // reached the link process.
    QVERIFY(WaitFor([&] { return log().contains(QStringLiteral("hangup")); }, 60000));
    // The system's folder is read with "call", which lets its peers hold privileged options.
    QCOMPARE(TPppdPeers().DialArguments(QStringLiteral("provider")),
        QStringList({ QStringLiteral("call"), QStringLiteral("provider"), QStringLiteral("updetach") }));
    endLinks();
}

// The entries of a folder named by QUORPBX_DIALUP are dialled from that folder by the pppd on the
// PATH, and "Disconnect" ends the link although the peer names no link (no pid file).
void TestDialup::pppdDialsAndHangsUpEntriesOfItsFolder()
{
    QFile::remove(m_log);
    const QByteArray path = qgetenv("PATH");
    // The bin folder goes first in PATH, so the provider finds the script when it runs pppd by
    // name.
    qputenv("PATH", m_bin.toUtf8() + ':' + path);
    // QUORPBX_DIALUP has the form provider:folder, here "pppd:" followed by the peers path.
    qputenv("QUORPBX_DIALUP", "pppd:" + m_peers.toUtf8());
    // The guard restores PATH and removes the variable even when a QVERIFY returns early.
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        qunsetenv("QUORPBX_DIALUP");
    });
    TModemRAS ras { std::unique_ptr<TDialupProvider>(CreateDialupProvider()) };
    // With the watch timer stopped, CheckConnections does not run during the test, so only the
    // calls made here act on the link.
    ras.Timer().stop();
    QVERIFY(ras.Available());
    QVERIFY(ras.Provider().Entries().contains(QStringLiteral("busy")));
    QVERIFY(ras.Provider().Entries().contains(QStringLiteral("klinik")));
    const TDialResult r = ras.DialEntry(QStringLiteral("klinik"));
    QVERIFY2(r.Ok, qPrintable(r.Reason));
    QVERIFY2(log().contains(QStringLiteral("pppd [") + m_peers + QStringLiteral("/klinik]")), qPrintable(log()));
    // For the pppd: prefix the provider is a TPppdPeers, so the cast reaches LinkProcess and
    // ActiveLinks.
    auto &peers = static_cast<TPppdPeers &>(ras.Provider());
    // klinik names no link and so has no pid file; the wait covers the start of the background
    // link process.
    QVERIFY(WaitFor([&] { return peers.LinkProcess(QStringLiteral("klinik")) > 0; }, 60000));
    QCOMPARE(peers.ActiveLinks().size(), 1);
    // The handle Dial returned is the one ActiveLinks reports, so HangUpConnection can be given
    // either.
    QCOMPARE(peers.ActiveLinks().at(0).Handle, r.Handle);

    ras.HangUpConnection(r.Handle);
    QVERIFY2(WaitFor([&] { return peers.LinkProcess(QStringLiteral("klinik")) == 0; }, 60000), qPrintable(log()));
    QVERIFY(log().contains(QStringLiteral("hangup [") + m_peers + QStringLiteral("/klinik]")));
    QVERIFY(peers.ActiveLinks().isEmpty());
}

void TestDialup::pppdRefusesUnlistedNames()
{
    QFile::remove(m_log);
    TPppdPeers p(m_peers, m_pppd, m_run);
    // A path out of the folder, a name that looks like an option, an empty name and a name ending
    // in ~ are each refused with a nonzero code.
    for (const QString &name :
        { QStringLiteral("../../etc/passwd"), QStringLiteral("-d"), QString(), QStringLiteral("provider~") }) {
        const TDialResult r = p.Dial(name);
        QVERIFY(!r.Ok);
        QVERIFY(r.Code != 0);
    }
    // An empty log shows that the script never started for any of them.
    QCOMPARE(log(), QString());
}

void TestDialup::pppdFailedDialGivesCodeAndReason()
{
    TPppdPeers p(m_peers, m_pppd, m_run);
    // The script's exit status 7 and the line it printed come back as Code and Reason.
    TDialResult r = p.Dial(QStringLiteral("busy"));
    QVERIFY(!r.Ok);
    QCOMPARE(r.Code, 7);
    QCOMPARE(r.Reason, QStringLiteral("line is busy"));
    QVERIFY(p.ActiveLinks().isEmpty());
    // With a program path that does not exist, Dial gives Code -1 and a Reason that is not empty.
    TPppdPeers missing(m_peers, m_dir.filePath(QStringLiteral("no-pppd")), m_run);
    r = missing.Dial(QStringLiteral("provider"));
    QVERIFY(!r.Ok);
    QCOMPARE(r.Code, -1);
    QVERIFY(!r.Reason.isEmpty());
}

// A peer that names its link ("linkname provider") is found by pppd's pid file, as long as the
// process it names runs.
void TestDialup::pppdActiveLinksByPidFile()
{
    TPppdPeers listed(m_peers, m_pppd, m_run);
    QVERIFY(listed.ActiveLinks().isEmpty());
    // The running sleep is the process the pid file names.
    QProcess keeper;
    keeper.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    QVERIFY(keeper.waitForStarted());
    // The pid file is ppp-<linkname>.pid in the run directory, with provider taken from the peer's
    // linkname line.
    writeFile(m_run + QStringLiteral("/ppp-provider.pid"), QByteArray::number(keeper.processId()) + "\n");
    QCOMPARE(listed.LinkProcess(QStringLiteral("provider")), keeper.processId());
    QCOMPARE(listed.ActiveLinks().size(), 1);
    QCOMPARE(listed.ActiveLinks().at(0).Name, QStringLiteral("provider"));
    keeper.kill();
    // waitForFinished reaps the killed process, so its pid no longer runs.
    keeper.waitForFinished();
    // A pid file left behind by a pppd that is gone is no link.
    QVERIFY(WaitFor([&] { return listed.ActiveLinks().isEmpty(); }, 60000));
    // Removing the pid file keeps later tests from finding this link.
    QFile::remove(m_run + QStringLiteral("/ppp-provider.pid"));
}

void TestDialup::findAndSelectEntries()
{
    // Three entries: two differ only in letter case, and the middle one has no user.
    auto fake = std::make_unique<FakeDialup>();
    fake->entries = { { QStringLiteral("Klinik"), QStringLiteral("u1") }, { QStringLiteral("Anlage"), QString() },
        { QStringLiteral("KLINIK"), QStringLiteral("u3") } };
    TModemRAS ras(std::move(fake));
    QListWidget list;
    // Filling the list selects its first row.
    ras.FillEntryList(&list);
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.currentRow(), 0);
    // Letter case does not matter; of several equal names the last counts.
    QCOMPARE(ras.FindEntry(QStringLiteral("klinik")), 2);
    QCOMPARE(ras.FindEntry(QStringLiteral("fehlt")), -1);
    // SelectEntry returns the list's current row and sets CurrentEntry to that entry's name; with
    // no current row it returns -1.
    QCOMPARE(ras.SelectEntry(&list), 0);
    QCOMPARE(ras.CurrentEntry(), QStringLiteral("Klinik"));
    list.setCurrentRow(-1);
    QCOMPARE(ras.SelectEntry(&list), -1);
}

void TestDialup::watchHangsUpWhenLinksAreGone()
{
    auto owned = std::make_unique<FakeDialup>();
    FakeDialup *fake = owned.get();
    // The raw pointer stays valid because ras owns the fake for the whole test.
    TModemRAS ras(std::move(owned));
    // With the timer stopped, only the CheckConnections calls below run the watch.
    ras.Timer().stop();
    fake->links = { { QStringLiteral("Klinik"), 11, QStringLiteral("connected") },
        { QStringLiteral("Anlage"), 12, QStringLiteral("connected") } };
    // Both reported links are remembered in LastLinks, and none is hung up while they are
    // reported.
    ras.CheckConnections();
    QVERIFY(fake->hungUp.isEmpty());
    QCOMPARE(ras.LastLinks().size(), 2);
    QVERIFY(ras.Timer().isActive()); // resumed after the tick
    fake->links.clear();
    // With no link reported, each remembered handle is hung up once, in the order 11, 12.
    ras.CheckConnections();
    QCOMPARE(fake->hungUp, QList<qint64>({ 11, 12 }));
    ras.CheckConnections(); // forgotten: nothing hung up twice
    QCOMPARE(fake->hungUp.size(), 2);

    // Disconnect only hangs up while a connection is reported.
    ras.HangUpConnection(11);
    QCOMPARE(fake->hungUp.size(), 2);
    // A reported link with an empty state string still counts as a connection for
    // HangUpConnection.
    fake->links = { { QStringLiteral("Klinik"), 13, QString() } };
    ras.HangUpConnection(13);
    QCOMPARE(fake->hungUp.last(), 13);
}

void TestDialup::watchTimerRunsOnceASecond()
{
    auto owned = std::make_unique<FakeDialup>();
    TModemRAS ras(std::move(owned));
    // The constructor starts the watch timer itself, with a 1000 ms interval.
    QVERIFY(ras.Timer().isActive());
    QCOMPARE(ras.Timer().interval(), 1000);
}

QTEST_MAIN(TestDialup)
#include "dialup_test.moc"
