#include "FakeDialup.h"
#include "UDialup.h"
#include "UModemRAS.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

// The dial-up providers and the connection watch.
class TestDialup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noDialupIsEmpty();
    void pppdEntriesAndLogonName();
    void pppdDialsWithArgumentList();
    void pppdRefusesUnlistedNames();
    void pppdFailedDialGivesCodeAndReason();
    void pppdActiveLinks();
    void findAndSelectEntries();
    void watchHangsUpWhenLinksAreGone();
    void watchTimerRunsOnceASecond();

private:
    void writeFile(const QString &path, const QByteArray &content, bool executable = false);
    QString log() const;
    QTemporaryDir m_dir;
    QString m_peers, m_run, m_pon, m_poff, m_log;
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
    // Stand-ins for pon and poff: record the arguments one per line; pon fails for "busy".
    m_pon = d.filePath(QStringLiteral("pon"));
    m_poff = d.filePath(QStringLiteral("poff"));
    writeFile(m_pon,
        "#!/bin/sh\nfor a in \"$@\"; do echo \"pon [$a]\" >> '" + m_log.toUtf8()
            + "'; done\nif [ \"$1\" = busy ]; then echo 'line is busy'; exit 7; fi\nexit 0\n",
        true);
    writeFile(m_poff, "#!/bin/sh\nfor a in \"$@\"; do echo \"poff [$a]\" >> '" + m_log.toUtf8() + "'; done\n", true);
    writeFile(m_peers + QStringLiteral("/provider"),
        "# the provider\nnoauth\nuser \"kasse@klinik\"\npassword geheim123\nlinkname provider\n");
    writeFile(m_peers + QStringLiteral("/busy"), "user busyuser\n");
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
    TPppdPeers p(m_peers, m_pon, m_poff, m_run);
    QVERIFY(p.Available());
    QCOMPARE(p.Entries(),
        QStringList({ QStringLiteral("a;touch pwned"), QStringLiteral("busy"), QStringLiteral("provider") }));
    QString user;
    bool hasPassword = false;
    QVERIFY(p.DialParams(QStringLiteral("provider"), &user, &hasPassword));
    QCOMPARE(user, QStringLiteral("kasse@klinik"));
    QVERIFY(hasPassword);
    QVERIFY(p.DialParams(QStringLiteral("busy"), &user, &hasPassword));
    QCOMPARE(user, QStringLiteral("busyuser"));
    QVERIFY(!hasPassword);
    QVERIFY(!p.DialParams(QStringLiteral("../provider"), &user, &hasPassword));
    QVERIFY(!TPppdPeers(m_dir.filePath(QStringLiteral("missing"))).Available());
}

void TestDialup::pppdDialsWithArgumentList()
{
    QFile::remove(m_log);
    TPppdPeers p(m_peers, m_pon, m_poff, m_run);
    // A listed name with shell characters reaches pon as one argument and runs nothing else.
    const TDialResult r = p.Dial(QStringLiteral("a;touch pwned"));
    QVERIFY2(r.Ok, qPrintable(r.Reason));
    QVERIFY(r.Handle != 0);
    QCOMPARE(log(), QStringLiteral("pon [a;touch pwned]\n"));
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFile::exists(QDir(m_peers).filePath(QStringLiteral("pwned"))));
    p.HangUp(r.Handle);
    QCOMPARE(log(), QStringLiteral("pon [a;touch pwned]\npoff [a;touch pwned]\n"));
    p.HangUp(r.Handle); // forgotten after the first hang-up
    QCOMPARE(log().count(QStringLiteral("poff")), 1);
}

void TestDialup::pppdRefusesUnlistedNames()
{
    QFile::remove(m_log);
    TPppdPeers p(m_peers, m_pon, m_poff, m_run);
    for (const QString &name :
        { QStringLiteral("../../etc/passwd"), QStringLiteral("-d"), QString(), QStringLiteral("provider~") }) {
        const TDialResult r = p.Dial(name);
        QVERIFY(!r.Ok);
        QVERIFY(r.Code != 0);
    }
    QCOMPARE(log(), QString());
}

void TestDialup::pppdFailedDialGivesCodeAndReason()
{
    TPppdPeers p(m_peers, m_pon, m_poff, m_run);
    TDialResult r = p.Dial(QStringLiteral("busy"));
    QVERIFY(!r.Ok);
    QCOMPARE(r.Code, 7);
    QCOMPARE(r.Reason, QStringLiteral("line is busy"));
    TPppdPeers missing(m_peers, m_dir.filePath(QStringLiteral("no-pon")), m_poff, m_run);
    r = missing.Dial(QStringLiteral("provider"));
    QVERIFY(!r.Ok);
    QCOMPARE(r.Code, -1);
    QVERIFY(!r.Reason.isEmpty());
}

void TestDialup::pppdActiveLinks()
{
    TPppdPeers p(m_peers, m_pon, m_poff, m_run);
    QVERIFY(p.ActiveLinks().isEmpty());
    const TDialResult r = p.Dial(QStringLiteral("provider"));
    QVERIFY(r.Ok);
    writeFile(m_run + QStringLiteral("/ppp-provider.pid"), "4711\n");
    const QList<TDialupLink> links = p.ActiveLinks();
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.at(0).Name, QStringLiteral("provider"));
    QCOMPARE(links.at(0).Handle, r.Handle);
    QFile::remove(m_run + QStringLiteral("/ppp-provider.pid"));
}

void TestDialup::findAndSelectEntries()
{
    auto fake = std::make_unique<FakeDialup>();
    fake->entries = { { QStringLiteral("Klinik"), QStringLiteral("u1") }, { QStringLiteral("Anlage"), QString() },
        { QStringLiteral("KLINIK"), QStringLiteral("u3") } };
    TModemRAS ras(std::move(fake));
    QListWidget list;
    ras.FillEntryList(&list);
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.currentRow(), 0);
    // Letter case does not matter; of several equal names the last counts.
    QCOMPARE(ras.FindEntry(QStringLiteral("klinik")), 2);
    QCOMPARE(ras.FindEntry(QStringLiteral("fehlt")), -1);
    QCOMPARE(ras.SelectEntry(&list), 0);
    QCOMPARE(ras.CurrentEntry(), QStringLiteral("Klinik"));
    list.setCurrentRow(-1);
    QCOMPARE(ras.SelectEntry(&list), -1);
}

void TestDialup::watchHangsUpWhenLinksAreGone()
{
    auto owned = std::make_unique<FakeDialup>();
    FakeDialup *fake = owned.get();
    TModemRAS ras(std::move(owned));
    ras.Timer().stop();
    fake->links = { { QStringLiteral("Klinik"), 11, QStringLiteral("connected") },
        { QStringLiteral("Anlage"), 12, QStringLiteral("connected") } };
    ras.CheckConnections();
    QVERIFY(fake->hungUp.isEmpty());
    QCOMPARE(ras.LastLinks().size(), 2);
    QVERIFY(ras.Timer().isActive()); // resumed after the tick
    fake->links.clear();
    ras.CheckConnections();
    QCOMPARE(fake->hungUp, QList<qint64>({ 11, 12 }));
    ras.CheckConnections(); // forgotten: nothing hung up twice
    QCOMPARE(fake->hungUp.size(), 2);

    // Disconnect only hangs up while a connection is reported.
    ras.HangUpConnection(11);
    QCOMPARE(fake->hungUp.size(), 2);
    fake->links = { { QStringLiteral("Klinik"), 13, QString() } };
    ras.HangUpConnection(13);
    QCOMPARE(fake->hungUp.last(), 13);
}

void TestDialup::watchTimerRunsOnceASecond()
{
    auto owned = std::make_unique<FakeDialup>();
    TModemRAS ras(std::move(owned));
    QVERIFY(ras.Timer().isActive());
    QCOMPARE(ras.Timer().interval(), 1000);
}

QTEST_MAIN(TestDialup)
#include "dialup_test.moc"
