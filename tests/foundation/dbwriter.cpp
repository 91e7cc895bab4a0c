// quorpbx-test-dbwriter /D=<file> /N=<user> /P=<password> TAG COUNT READYFILE GOFILE
// Connects like a program does, tells it is ready by creating READYFILE, waits for GOFILE,
// then writes COUNT calls tagged TAG (one commit each) and COUNT settings keys that every
// writer shares (none with QUORPBX_DBWRITER_SETTINGS=0). Exit code 0 only when every write
// reported success.
#include "MyDBIniFil.h"
#include "UDB_Arvelo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QThread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    // The switches come first; the last four arguments are the plain ones.
    const QStringList args = app.arguments();
    const QStringList plain = args.mid(qMax(1, int(args.size()) - 4));
    if (args.size() < 8) {
        err << "usage: quorpbx-test-dbwriter /D=file /N=user /P=password TAG COUNT READYFILE GOFILE\n";
        return 2;
    }
    const QString tag = plain.at(0);
    const int count = plain.at(1).toInt();

    TDataModule_Hosp_Arvelo dm;
    dm.ConnectDatabase();
    if (!dm.IsConnected()) {
        err << "not connected: " << dm.ConnectError() << "\n";
        return 3;
    }
    QFile(plain.at(2)).open(QIODevice::WriteOnly);
    for (int i = 0; i < 2000 && !QFile::exists(plain.at(3)); ++i)
        QThread::msleep(10);

    TMyDBIniFile ini(dm.Database(), QStringLiteral("hospital.ini"));
    TSqlStatement insert(
        dm, QStringLiteral("INSERT INTO CALLS (TIMEANFANG, VNST, ZUSATZ1, PATID) VALUES (?, ?, ?, -1)"));
    QString why;
    int failures = 0;
    const bool writeSettings = qEnvironmentVariable("QUORPBX_DBWRITER_SETTINGS") != QLatin1String("0");
    for (int i = 0; i < count; ++i) {
        if (!insert.Exec({ QDateTime::currentDateTime(), QString::number(i), tag }, &why)) {
            err << "insert: " << why << "\n";
            ++failures;
        }
        // Both writers add the same keys: the first inserts, the other updates.
        if (writeSettings && !ini.WriteString(QStringLiteral("Shared"), QStringLiteral("Key%1").arg(i), tag)) {
            err << "settings write failed\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
