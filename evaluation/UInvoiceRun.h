#pragma once

#include "UReKuFR.h"
#include "UReKuOut.h"
#include "UGlobalLock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class TCustomIniStore;
class TDataModule_Hosp_Arvelo;
class TTarife;

// Lock that keeps two workstations from giving out the same invoice number: held, inside the
// transaction that stores the row, from the look-up of the next number until that commit.
extern const char InvoiceNumberLockName[]; // "RECHNUNGSNR"

// Where archive files without a stored invoice (left by a run that was killed) are put aside;
// their numbers are never given out again.
QString InvoiceSetAsideDir();

// What an invoice run works on: the chosen entries of the call evaluation page and the
// options of the page and of the invoicing settings, as they stand when the run starts.
using SqlParamsRow = QList<QVariant>;

struct TInvoiceRunOptions
{
    enum Mode { PerExtension, ExtensionsCombined, PerPerson, PersonsCombined };
    Mode mode = PerExtension;
    // The fields of each entry, as stored: by extension: extension, tariff, department, cost
    // centre, PIN flag; by person: name, first name, tariff, person number. The list shows them
    // joined by "/", but a "/" typed into a name or department stays inside its field.
    QList<QStringList> entries;
    QString fromText; // "dd.mm.yyyy hh:nn:ss"; not a date and time: the current moment
    QString toText;
    bool evn = false; // "Einzelnachweis"
    bool evnExtra = true; // "EVN auf Extraseite"
    bool extensionInsteadOfPin = false; // "Nebenstelle statt PIN"
    QString vatText; // the VAT rate field
    QString firstNumberText; // the first invoice number field
    QDateTime runTime; // invalid: now
};

struct TInvoiceRunResult
{
    bool ok = true;
    QString message; // for the user when the run stopped
    QStringList numbers; // invoice numbers used, in order
    // Printing: every document of the run reached the printer (or its PDF file). When not,
    // the user was told, and the invoices numbered stay in the archive for a reprint.
    bool printed = true;
    // The user closed a preview asking for no further ones; the run ended there.
    bool endedByUser = false;
};

// The share of a month's base fee as a fraction.
struct TMonthShare
{
    qint64 num = 1, den = 1;
    // cents × share, the fraction dropped (toward zero).
    int Of(int cents) const { return int(qint64(cents) * num / den); }
};

// The four invoice runs. Every command goes to the sink (by default the print engine);
// whether the run prints or previews is the engine's DoPrint / DoPreview. When printing,
// each invoice's row of table RECHNUNG is stored before its archive file is written.
class TInvoiceRun
{
public:
    using TSink = std::function<void(const tPrintRec &rec)>;

    TInvoiceRun(TDataModule_Hosp_Arvelo &dm, const TCustomIniStore &settings, const TTarife &tariffs);
    ~TInvoiceRun();

    // How long the number lock is waited for (tests shorten it).
    void SetLockTiming(const TLockTiming &timing) { m_lockTiming = timing; }

    void SetSink(TSink sink) { m_sink = std::move(sink); }
    // Translation of the fixed texts; by default the program's language table.
    void SetTranslator(std::function<QString(const QString &)> tr) { m_tr = std::move(tr); }

    TInvoiceRunResult Run(const TInvoiceRunOptions &options);

    // Share of a month's base fee for the period from .. to, by calendar days: a day with a
    // clock change counts as one day like any other.
    static TMonthShare MonthShare(const QDateTime &from, const QDateTime &to);
    static double MonthFraction(const QDateTime &from, const QDateTime &to)
    {
        const TMonthShare s = MonthShare(from, to);
        return double(s.num) / double(s.den);
    }
    // The part of the period that lies within a stay from admission to discharge (either
    // invalid: open); false when none does.
    static bool WithinStay(QDateTime &from, QDateTime &to, const QDate &admitted, const QDate &discharged);
    // Net of a gross total at a VAT rate in per cent, rounded to the nearest cent, halves to even.
    static int NetOf(int total, int ratePercent);
    // The dialled number with its last mask characters as "*" (at most 20 stars).
    static QString MaskNumber(const QString &number, int mask);
    // "dd.mm.yyyy hh:nn:ss" as a moment; anything else is now.
    static QDateTime PeriodTime(const QString &text);

private:
    struct TPerson
    {
        QString name, firstName, number, town, street, station;
        QDate admitted, discharged;
        int tariff = 0;
    };
    struct TInvoice;
    // A call of an itemised list as read before its invoice is produced.
    struct TCallRow
    {
        QDateTime start;
        QString number;
        int seconds = 0, pulses = 0, amount = 0;
    };
    class TKeyCalls;
    class TCallsAhead;

    bool runExtensions(const TInvoiceRunOptions &o, bool combined, TInvoiceRunResult &res);
    bool runPersons(const TInvoiceRunOptions &o, bool combined, TInvoiceRunResult &res);
    bool produce(const TInvoiceRunOptions &o, TInvoice &inv, TInvoiceRunResult &res);

    QString tr(const QString &text) const;
    // The next number as the stored rows say (the greatest, incremented; none: first).
    QString nextNumber(const QString &first);
    bool lookUpNumber(const TInvoiceRunOptions &o, QString &number, TInvoiceRunResult &res);
    int baseFee(int tariff);
    // The base fee of a tariff for the run's period, or for the part of it within the stay.
    int feeFor(int tariff, const QDate &admitted = QDate(), const QDate &discharged = QDate());
    void readPersons(const QList<QStringList> &entries, QList<TPerson> &persons);
    bool layoutMissing(const QString &layout, TInvoiceRunResult &res);
    // Once the invoice being produced is done: true when its archive file is there; otherwise
    // its row is removed again (nothing of it was archived or printed).
    bool settleCurrent(TInvoiceRunResult &res);
    // Printing: under the number lock, the next number and the invoice's row (row[3] gets the
    // number), committed together. False with the message in res; nothing was stored.
    bool storeNumber(const TInvoiceRunOptions &o, SqlParamsRow &row, QString &number, TInvoiceRunResult &res);
    // The number has archive files already (or had, set aside): they are set aside, and notes
    // tell the user; true when the number must not be given.
    bool numberInArchive(const QString &number, QStringList &notes);
    const QSet<QString> &archivedNumbers(const QString &folder);
    void sendCall(const TCallRow &call, int mask, int &listTotal);
    void send(const tPrintRec &rec);

    TDataModule_Hosp_Arvelo &m_dm;
    const TCustomIniStore &m_settings;
    const TTarife &m_tariffs;
    TSink m_sink;
    std::function<QString(const QString &)> m_tr;
    tPrintRec m_rec;
    QDateTime m_from, m_to;
    // Settings read once per run.
    QHash<int, int> m_fees;
    QString m_issuer, m_currency;

    QSet<QString> m_layoutsFound;
    // The invoice being produced (printing): its archive file; its row is stored.
    struct TCurrent
    {
        QString archive, number;
        bool settled = false;
    };
    std::optional<TCurrent> m_current;

    TLockTiming m_lockTiming;
    // The last number this run stored, and per archive folder the numbers found in it.
    QString m_lastStored;
    QHash<QString, QSet<QString>> m_archived;
    // While printing, the run's documents go out in one print job where that changes nothing
    // on paper, drawn while the next ones are laid out; it ends with the run. Their rows do
    // not wait for it: the archive holds every document, so a failed print can be repeated.
    std::optional<TPrintBatch> m_printBatch;
};
