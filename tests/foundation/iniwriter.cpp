// quorpbx-test-iniwriter file PATH TAG COUNT GOFILE
//   waits for GOFILE, then writes COUNT keys "<TAG><n>" one by one into section "S" of the INI
//   file PATH.
// quorpbx-test-iniwriter db /D=<file> /N=<user> /P=<password> TAG COUNT GOFILE
//   waits for GOFILE, then writes the COUNT keys "Key<n>" of section "Shared" that every writer
//   shares, one by one three times, then twice all of them as one save.
// quorpbx-test-iniwriter save /D=<file> /N=<user> /P=<password> SECTION KEY VALUE GOFILE
//   ends on SIGTERM and SIGINT as the programs do; says "connected" on stdout, waits for GOFILE,
//   says "saving", writes the one key, then says "saved" or, on stderr, "not saved: <reason>".
// Exit code 0 only when every write reported success.
#include "MyDBIniFil.h"
#include "MyIniFil.h"
#include "UDB_Arvelo.h"
#include "UStopSignals.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QThread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InstallStopSignals({});
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        err << "usage: quorpbx-test-iniwriter file PATH TAG COUNT GOFILE | db /D= /N= /P= TAG COUNT GOFILE\n";
        return 2;
    }
    const QStringList plain = args.mid(args.size() - 3);
    const QString tag = plain.at(0);
    const int count = plain.at(1).toInt();
    int failures = 0;
    auto waitForGo = [&] {
        for (int i = 0; i < 3000 && !QFile::exists(plain.at(2)); ++i)
            QThread::msleep(5);
    };

    if (args.at(1) == QLatin1String("file")) {
        TMyIniFile ini(args.at(2));
        waitForGo();
        for (int i = 0; i < count; ++i)
            if (!ini.WriteString(QStringLiteral("S"), tag + QString::number(i), QStringLiteral("v"))) {
                err << "write failed: " << ini.LastError() << "\n";
                ++failures;
            }
        return failures == 0 ? 0 : 1;
    }

    TDataModule_Hosp_Arvelo dm;
    dm.ConnectDatabase();
    if (!dm.IsConnected()) {
        err << "not connected\n";
        return 3;
    }
    TMyDBIniFile ini(dm.Database(), QStringLiteral("hospital.ini"));
    if (args.at(1) == QLatin1String("save") && args.size() == 9) {
        QTextStream out(stdout);
        out << "connected\n";
        out.flush();
        waitForGo();
        out << "saving\n";
        out.flush();
        if (ini.WriteString(args.at(5), args.at(6), args.at(7))) {
            out << "saved\n";
            return 0;
        }
        err << "not saved: " << ini.LastError() << "\n";
        return 1;
    }
    waitForGo();
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < count; ++i)
            if (!ini.WriteString(QStringLiteral("Shared"), QStringLiteral("Key%1").arg(i), tag)) {
                err << "write failed\n";
                ++failures;
            }
    IniValues all;
    for (int i = 0; i < count; ++i)
        all.append({ QStringLiteral("Key%1").arg(i), tag });
    for (int round = 0; round < 2; ++round)
        if (!ini.WriteStrings(QStringLiteral("Shared"), all)) {
            err << "save of all keys failed\n";
            ++failures;
        }
    return failures == 0 ? 0 : 1;
}
