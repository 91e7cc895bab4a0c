// Prints invoices from another process for the numbering test:
//   quorpbx-test-invoicer <database file> <program folder> <invoices>
// runs one invoice run per extension over <invoices> entries of extension 100 (with its
// itemised list), printing to a recording device, and writes each invoice number it got on
// a line of its own. Exit code 0 when the run finished, 1 when it stopped (the reason on
// stderr), 2 and 3 for bad arguments and no connection.
#include "MemIniStore.h"
#include "RecordingPrintDevice.h"
#include "ScriptedPrompter.h"
#include "UDB_Arvelo.h"
#include "UInvoiceRun.h"
#include "UReKuFR.h"
#include "UReKuOut.h"
#include "UTarife.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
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
    ScriptedPrompter prompter;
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
    // Small batches, so that the two processes take the number lock in turns several times.
    run.SetNumberBatch(3, 1000);
    const TInvoiceRunResult r = run.Run(o);
    for (const QString &n : r.numbers)
        std::printf("%s\n", qPrintable(n));
    if (!r.ok)
        std::fprintf(stderr, "%s\n%s\n", qPrintable(r.message), qPrintable(prompter.texts().join('\n')));
    return r.ok ? 0 : 1;
}
