// End to end: `quorPBXImp --once` on one import file of half-booked records, an older build of
// the program against this one, each on a site of its own, taking turns, three runs.
// Usage: bench_importonce <other quorPBXImp> [this quorPBXImp] [records]

#include "../tests/importer/ImportSite.h"
#include "OneLockFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

using namespace ImportFixtures;

namespace {
// Seconds the program took for the file; negative when it failed or stored too few calls.
double runOnce(const QString &program, int n)
{
    ImportSite site;
    for (int i = 0; i < 50; ++i)
        AddPerson(site.db, QStringLiteral("7%1").arg(i, 3, 10, QLatin1Char('0')), i % 2 ? 1 : 3);
    QList<QByteArray> lines;
    for (int i = 0; i < n; ++i) {
        const QByteArray pin = i % 2 ? QByteArray() : "7" + QByteArray::number(i / 2 % 50).rightJustified(3, '0');
        lines.append(Record("O", "2" + QByteArray::number(i % 40), "0301" + QByteArray::number(i), i % 5 + 1, pin, "07",
            QByteArray::number(i)));
    }
    site.Drop(QStringLiteral("calls.txt"), lines);
    QProcess p;
    site.Prepare(p, site.Arguments({ QStringLiteral("--once") }));
    p.setProgram(program);
    QElapsedTimer t;
    t.start();
    p.start();
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::printf("%s: %s, exit code %d\n", qPrintable(program), qPrintable(p.errorString()), p.exitCode());
        return -1;
    }
    const double sec = t.nsecsElapsed() / 1e9;
    const int stored = site.Count(QStringLiteral("SELECT COUNT(*) FROM CALLS"));
    const int ledger = site.Count(QStringLiteral("SELECT SUM(TELE) FROM KASSENBUCH"));
    const int booked = site.Count(QStringLiteral("SELECT SUM(BETRAG) FROM CALLS WHERE EVENTID > 0"));
    if (stored != n || ledger != booked) {
        std::printf("%s: %d of %d calls, ledger %d, booked %d\n", qPrintable(program), stored, n, ledger, booked);
        return -1;
    }
    return sec;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const OneLockFolder lockFolder; // a site of its own for each run
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_importonce <other quorPBXImp> [this quorPBXImp] [records]\n");
        return 1;
    }
    // The programs run in the sites' folders: their paths are taken from here.
    const QString other = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString self = argc > 2 ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath()
                                  : QCoreApplication::applicationDirPath() + QStringLiteral("/quorPBXImp");
    const int n = argc > 3 ? QByteArray(argv[3]).toInt() : 10000;
    bool ok = true;
    std::printf("run  other s  this s  other/this\n");
    for (int run = 1; run <= 3; ++run) {
        // The order changes from run to run, so that neither always goes first.
        double a, b;
        if (run % 2) {
            a = runOnce(other, n);
            b = runOnce(self, n);
        } else {
            b = runOnce(self, n);
            a = runOnce(other, n);
        }
        ok = ok && a > 0 && b > 0;
        std::printf("%d    %7.2f  %6.2f  %10.2f\n", run, a, b, a / b);
        std::fflush(stdout);
    }
    return ok ? 0 : 2;
}
