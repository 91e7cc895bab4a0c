// A save of 300 keys of one section into an INI file (a configurator module, a tariff page)
// through TMyIniFile, against the plainest way to put the same bytes on disk: one write of the
// file's final content and one sync. Both in this process, taking turns, in the same folder
// (a folder given on the command line, so that a network share can be measured too).
//   bench_inisave [rounds] [folder]

#include "BenchTurns.h"
#include "MyIniFil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int Keys = 300;

IniValues values(int round)
{
    IniValues v;
    for (int i = 0; i < Keys; ++i)
        v.append({ QStringLiteral("GebSatzFeld%1").arg(i), QStringLiteral("%1,%2;Runde %3").arg(i).arg(i % 17).arg(round) });
    return v;
}

// One write of the bytes to a new file and one sync: the least a durable save can cost.
bool plainSyncedWrite(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench_inisave-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/bench_inisave-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "no folder to work in\n");
        return 2;
    }
    const QString iniPath = tmp.filePath(QStringLiteral("module.cfg"));
    const QString plainPath = tmp.filePath(QStringLiteral("plain.cfg"));
    TMyIniFile ini(iniPath);
    // The file as a site has it: other sections around the one saved, all keys there already.
    ini.WriteStrings(QStringLiteral("Default1"), values(-2));
    ini.WriteStrings(QStringLiteral("Gebuehr11"), values(-1));
    ini.WriteStrings(QStringLiteral("Seriell1"), values(-3));

    std::vector<double> save, plain;
    for (int r = 0; r < rounds; ++r) {
        const IniValues v = values(r);
        QElapsedTimer t;
        t.start();
        if (!ini.WriteStrings(QStringLiteral("Gebuehr11"), v)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(ini.LastError()));
            return 2;
        }
        save.push_back(t.nsecsElapsed() / 1e6);

        QFile f(iniPath);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        t.restart();
        if (!plainSyncedWrite(plainPath, bytes))
            return 2;
        plain.push_back(t.nsecsElapsed() / 1e6);
    }
    const double s = MedianOf(save), p = MedianOf(plain);
    std::printf("%d keys saved into a file of %lld bytes, median of %d rounds\n", Keys, QFile(iniPath).size(), rounds);
    std::printf("one synced write of the bytes %8.3f ms\n", p);
    std::printf("TMyIniFile::WriteStrings      %8.3f ms  ratio %.2f  (bound 3)\n", s, s / p);
    const bool met = s / p <= 3.0;
    std::printf("target: %s\n", met ? "met" : "missed, the save takes more than three times the plain write");
    return met ? 0 : 1;
}
