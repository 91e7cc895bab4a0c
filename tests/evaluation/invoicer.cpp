// Prints invoices from another process for the numbering tests:
//   quorpbx-test-invoicer <database file> <program folder> <invoices> [<hold ms> [<stale ms>]]
// runs one invoice run per extension over <invoices> entries of extension 100 (with its
// itemised list), printing to a recording device, and writes each invoice number it got on
// a line of its own. A message box of the run writes "MESSAGE" and its text to stderr and
// stays open <hold ms> (the program's events go on meanwhile, as under a modal box); <stale ms>
// is the age after which the number lock counts as abandoned. Exit code 0 when the run
// finished, 1 when it stopped (the reason on stderr), 2 and 3 for bad arguments and no
// connection.
#include "MemIniStore.h"
#include "RecordingPrintDevice.h"
#include "ScriptedPrompter.h"
#include "UDB_Arvelo.h"
#include "UGlobalLock.h"
#include "UInvoiceRun.h"
#include "UReKuFR.h"
#include "UReKuOut.h"
#include "UTarife.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <cstdio>

namespace {
class HoldingPrompter : public ScriptedPrompter
{
public:
    explicit HoldingPrompter(int holdMs)
        : m_holdMs(holdMs)
    {
    }
    void Message(const QString &text, Icon icon, const QString &title) override
    {
        ScriptedPrompter::Message(text, icon, title);
        std::fprintf(stderr, "MESSAGE %s\n", qPrintable(text));
        std::fflush(stderr);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < m_holdMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    }

private:
    int m_holdMs;
};
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || args.size() > 6)
        return 2;
    qputenv("QUORPBX_HOME", args.at(2).toUtf8());
    TDataModule_Hosp_Arvelo dm(QStringLiteral("invoicer"));
    if (!dm.ConnectTo({ args.at(1), QStringLiteral("SYSDBA"), QStringLiteral("masterkey") }))
        return 3;
    MemIniStore settings;
    settings.WriteString("Tarif1", "Name", "Patient");
    settings.WriteString("Tarif1", "IsEVN", "1");
    settings.WriteString("Tarif1", "MaskEVN", "3");
    TTarife tariffs(&settings);
    HoldingPrompter prompter(args.value(4, QStringLiteral("0")).toInt());
    SetPrintSettings(&settings);
    SetMeasuringDeviceFactory([] { return std::make_unique<RecordingPrintDevice>(); });
    SetOutputDeviceFactory([] { return std::make_unique<RecordingPrintDevice>(); });
    DoPrint = true;
    DoPreview = false;

    TInvoiceRunOptions o;
    for (int i = 0; i < args.at(3).toInt(); ++i)
        o.entries << QStringList { "100", "1", "", "", "F" };
    o.fromText = QStringLiteral("01.01.2024 00:00:00");
    o.toText = QStringLiteral("31.01.2024 23:59:59");
    o.evn = true;
    o.vatText = QStringLiteral("19");
    o.firstNumberText = QStringLiteral("0000001");
    TInvoiceRun run(dm, settings, tariffs);
    run.SetTranslator([](const QString &t) { return t; });
    TLockTiming timing;
    timing.attempts = 3;
    timing.waitMs = 100;
    timing.rounds = 400;
    timing.staleMs = args.value(5, QStringLiteral("60000")).toInt();
    run.SetLockTiming(timing);
    const TInvoiceRunResult r = run.Run(o);
    for (const QString &n : r.numbers)
        std::printf("%s\n", qPrintable(n));
    if (!r.ok)
        std::fprintf(stderr, "%s\n%s\n", qPrintable(r.message), qPrintable(prompter.texts().join('\n')));
    return r.ok ? 0 : 1;
}
