#include "FreshDatabase.h"
#include "MyDBIniFil.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

// quorpbx-adduser as a new site runs it, read back as the log-in reads the user.
class TestAddUser : public QObject
{
    Q_OBJECT

    FreshDatabase m_fdb;

private slots:
    void firstUserSeesEveryTariff()
    {
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(qEnvironmentVariable("QUORPBX_BIN_DIR", QCoreApplication::applicationDirPath())
                + QStringLiteral("/quorpbx-adduser"),
            { QStringLiteral("/D=") + m_fdb.path(), QStringLiteral("/N=SYSDBA"), QStringLiteral("/P=masterkey"),
                QStringLiteral("chef") });
        p.write("geheim\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAll().constData());

        TDataModule_Hosp_Arvelo dm(QStringLiteral("addusertest"));
        QString why;
        QVERIFY2(dm.ConnectTo(m_fdb.values(), &why), qPrintable(why));
        const TMyDBIniFile store(dm.Database(), QStringLiteral("hospital.ini"));
        const UserRecord r
            = UserRecord::Parse(store.ReadString(QStringLiteral("User"), QStringLiteral("chef"), QString()));
        const QString rights = QLatin1Char(',') + r.rights + QLatin1Char(',');
        for (const char *code : { "KT", "KU", "KN", "KX", "SE", "PF", "WS" })
            QVERIFY2(HasRight(rights, QLatin1String(code)), code);
        QStringList all;
        for (int n = 0; n < 32; ++n)
            all << QString::number(n);
        QCOMPARE(TariffRights(rights), all.join(QLatin1Char(',')));
        dm.CloseDatabase();
    }
};

QTEST_GUILESS_MAIN(TestAddUser)
#include "tst_adduser.moc"
