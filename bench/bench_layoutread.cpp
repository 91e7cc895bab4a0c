// Reading a layout of 1 MB (10,000 texts, the most a layout may hold) by the print engine and
// by the designer, against the plainest reading of the same file into a map (bytes, cp1252,
// lines, one hash of "section/key"); and the time both readers take to refuse a 200-byte
// layout whose count is damaged. All run in this process, taking turns.
//   bench_layoutread [rounds]

#include "LargeLayout.h"
#include "UCfg.h"
#include "UDesigner.h"
#include "UFormFile.h"
#include "UPrompter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
// Answers every message box silently (the designer's refusal shows one).
class SilentPrompter : public TPrompter
{
public:
    void Message(const QString &, Icon, const QString &) override { }
    Answer Question(const QString &, Buttons, Icon, const QString &) override { return AnswerCancel; }
    QString OpenFile(const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFile(const QString &, const QString &, const QString &) override { return {}; }
};

// The plainest reading into a map.
int baseline(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QStringList lines = SplitTextLines(FromCp1252(f.readAll()));
    QHash<QString, QString> map;
    QString section;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('['))) {
            section = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).toCaseFolded();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            map.insert(section + QLatin1Char('/') + line.left(eq).toCaseFolded(), line.mid(eq + 1));
    }
    return int(map.size());
}

double bestOf(int rounds, const std::function<void()> &work)
{
    double best = 1e18;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    SilentPrompter prompter;
    SetPrompter(&prompter);
    QTemporaryDir dir;
    const QString big = dir.filePath("big.form");
    SaveStringsToFile(big, LargeLayoutLines());
    const QString damaged = dir.filePath("damaged.form");
    SaveStringsToFile(damaged,
        { "[Fonts]", "MaxFontIdx=1", "Font1=Arial;8;", "[Konstanten]", "MaxIndex=99999999",
            "K1=Rechnung;100;100;L;1;1" });

    int sink = 0;
    const double plain = bestOf(rounds, [&] { sink += baseline(big); });
    const double engine = bestOf(rounds, [&] { sink += int(FormFile::ReadEngineLayoutFile(big).Constants.size()); });
    const double designer = bestOf(rounds, [&] {
        TDesigner d;
        d.Clear();
        d.LoadFromFile(big);
        sink += int(d.TextFields().size());
    });
    const double engineRefuses
        = bestOf(rounds, [&] { sink += int(FormFile::ReadEngineLayoutFile(damaged).Error.size()); });
    const double designerRefuses = bestOf(rounds, [&] {
        TDesigner d;
        d.Clear();
        sink += d.LoadFromFile(damaged);
    });

    std::printf("layout of %lld bytes, best of %d rounds\n", QFile(big).size(), rounds);
    std::printf("plain reading into a map %8.1f ms\n", plain);
    std::printf("print engine             %8.1f ms  ratio %.2f  (bound 500 ms)\n", engine, engine / plain);
    std::printf("designer                 %8.1f ms  ratio %.2f  (bound 500 ms)\n", designer, designer / plain);
    std::printf(
        "damaged count refused: engine %.2f ms, designer %.2f ms  (bound 1000 ms)\n", engineRefuses, designerRefuses);
    std::fprintf(stderr, "%d\n", sink);
    SetPrompter(nullptr);
    return engine < 500 && designer < 500 && engineRefuses < 1000 && designerRefuses < 1000 ? 0 : 1;
}
