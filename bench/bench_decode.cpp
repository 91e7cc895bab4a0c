// Decoding must never be what limits an import: recognise, decode and price at least a million typical records
// per second on one core.
#include "BenchTariffs.h"
#include "MemIniStore.h"
#include "UCharge.h"
#include "UDecode.h"
#include "UTarife.h"

#include <benchmark/benchmark.h>

namespace {

// Marks every field position, and the nine Zusatz slots, as absent with { -1, 0 }. The decoder
// builders below then set only the fields their records carry.
TSetGS Absent()
{
    TSetGS gs;
    for (TPosLen *p : { &gs.StartDatum, &gs.StartZeit, &gs.EndeDatum, &gs.EndeZeit, &gs.KlingelDatum, &gs.KlingelZeit,
             &gs.Dauer, &gs.KlingelDauer, &gs.ASub, &gs.BSub, &gs.Takte, &gs.Buendel, &gs.PIN })
        *p = { -1, 0 };
    for (int i = 1; i <= 9; ++i)
        *gs.Zusatz(i) = { -1, 0 };
    return gs;
}

// A fixed-width record as serial exchanges send it: direction mark, start date and time, duration, extension,
// dialled number with a PIN code, pulses, trunk, ringing seconds.
TCallDecoder FixedDecoder()
{
    // Positions here are 1-based and match those used by put in FixedLines. For example,
    // StartDatum { 3, 8 } covers the eight characters "01.03.24" written at column 3.
    TGebSatzDefault s;
    s.Dir[1].DirUse = s.Dir[2].DirUse = true;
    s.Dir[1].DirStringAll = QStringLiteral("1,G;1,A");
    s.Dir[2].DirStringAll = QStringLiteral("1,K");
    TSetGS gs = Absent();
    gs.StartDatum = { 3, 8 };
    gs.StartZeit = { 12, 8 };
    gs.Dauer = { 21, 8 };
    gs.ASub = { 30, 5 };
    gs.BSub = { 36, 20 };
    gs.Takte = { 57, 5 };
    gs.Buendel = { 63, 3 };
    gs.KlingelDauer = { 67, 3 };
    gs.Zusatz1 = { 71, 4 };
    gs.StartDatumForm = QStringLiteral("dd.mm.yy");
    gs.StartZeitForm = QStringLiteral("hh:nn:ss");
    gs.DauerForm = QStringLiteral("hh:nn:ss");
    gs.PINDaten = true;
    gs.PINPosition = 0;
    gs.PINCode = QStringLiteral("*7");
    gs.PIN.Len = 4;
    gs.DelZeroDir = 1;
    gs.AmtAnlStr = QStringLiteral("0;00");
    gs.AddZeroAmt = true;
    // The time mode is computed from gs only after all its fields and forms have been set.
    gs.TimeMode = gs.CalcTimeMode();
    // The same settings serve all four slots.
    return TCallDecoder(s, { &gs, &gs, &gs, &gs });
}

TCallDecoder SeparatedDecoder()
{
    // Here a field's position is its index in the record split at ";", and the length is 0. Field
    // 1 is the direction mark, so the fields from StartDatum at 2 to Zusatz1 at 10 follow the
    // order used in SeparatedLines.
    TGebSatzDefault s;
    s.Trennung = true;
    s.Trenner = QStringLiteral(";");
    s.Dir[1].DirUse = s.Dir[2].DirUse = true;
    s.Dir[1].DirStringAll = QStringLiteral("1,O");
    s.Dir[2].DirStringAll = QStringLiteral("1,I");
    TSetGS gs = Absent();
    gs.StartDatum = { 2, 0 };
    gs.StartZeit = { 3, 0 };
    gs.EndeDatum = { 4, 0 };
    gs.EndeZeit = { 5, 0 };
    gs.ASub = { 6, 0 };
    gs.BSub = { 7, 0 };
    gs.Takte = { 8, 0 };
    gs.Buendel = { 9, 0 };
    gs.Zusatz1 = { 10, 0 };
    gs.StartDatumForm = gs.EndeDatumForm = QStringLiteral("dd.mm.yyyy");
    gs.StartZeitForm = gs.EndeZeitForm = QStringLiteral("hh:nn:ss");
    gs.TimeMode = gs.CalcTimeMode();
    return TCallDecoder(s, { &gs, &gs, &gs, &gs });
}

QList<QByteArray> FixedLines()
{
    QList<QByteArray> lines;
    const char *numbers[] = { "004930123456", "*71234017012345678", "0800123456", "3012345", "00431234567" };
    // There are exactly 64 lines so the benchmark loops can wrap their index with "& 63". Example:
    // after index 63, (63 + 1) & 63 gives 0.
    for (int i = 0; i < 64; ++i) {
        // The line is pre-filled with blanks, so gaps between fields stay blank and every line has
        // the same width.
        QByteArray line(76, ' ');
        auto put = [&](int pos, const QByteArray &t) { line.replace(pos - 1, t.size(), t); };
        put(1, i % 3 ? "G" : "K");
        put(3, QByteArray("0") + QByteArray::number(1 + i % 9) + ".03.24");
        put(12, QByteArray("17:") + QByteArray::number(10 + i % 50) + ":05");
        put(21, QByteArray("00:0") + QByteArray::number(i % 10) + ":17");
        put(30, QByteArray::number(100 + i * 7));
        put(36, numbers[i % 5]);
        // Pulses are padded to five digits to fill their field. For example, i = 14 gives 14 % 13
        // = 1, written as "00001".
        put(57, QByteArray::number(i % 13).rightJustified(5, '0'));
        put(63, QByteArray::number(i % 40));
        put(67, QByteArray::number(i % 30));
        put(71, "X123");
        lines << line;
    }
    return lines;
}

QList<QByteArray> SeparatedLines()
{
    QList<QByteArray> lines;
    const char *numbers[] = { "'004930123456'", "'017012345678'", "'0800123456'", "'3012345'", "'00431234567'" };
    for (int i = 0; i < 64; ++i) {
        // When i is divisible by 3 the line starts with "I", otherwise with "O". The extension and
        // the number are written in quotes.
        lines << QByteArray(i % 3 ? "O" : "I") + ";0" + QByteArray::number(1 + i % 9)
                + ".03.2024;17:" + QByteArray::number(10 + i % 40) + ":05;0" + QByteArray::number(1 + i % 9)
                + ".03.2024;17:" + QByteArray::number(50 + i % 9) + ":00;'" + QByteArray::number(100 + i * 7) + "';"
                + numbers[i % 5] + ";" + QByteArray::number(i % 13) + ";" + QByteArray::number(i % 40) + ";'note'";
    }
    return lines;
}

// Latin-1 bytes into a QString that keeps its buffer between records.
void ToText(QByteArrayView bytes, QString &out)
{
    // Each byte becomes the character with the same code, as Latin-1 defines. Reusing out avoids
    // building a new string for every record.
    out.resize(bytes.size());
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(uchar(bytes[i]));
}

void DecodeAndPrice(benchmark::State &state, const TCallDecoder &decoder, const QList<QByteArray> &lines)
{
    // These tariffs have no catch-all zone, so only numbers that match a listed zone are
    // zone-priced.
    const TTarife tariffs = BenchTariffs(false);
    // A fixed day keeps the decoded results independent of when the benchmark runs.
    const QDate today(2024, 6, 1);
    TGebsatz rec;
    QString vnst, ziel;
    qint64 sum = 0;
    qsizetype i = 0;
    for (auto _ : state) {
        const QByteArray &line = lines[i];
        i = (i + 1) & 63;
        const int d = decoder.FindDirection(line);
        decoder.Decode(d, line, rec, today);
        double start = 0;
        GebTextToDateTime(rec[TGebsatz::TIMEANFANG], &start);
        qint32 secs = 0, units = 0;
        ParseRecordInt(rec[TGebsatz::DAUER], &secs);
        ParseRecordInt(rec[TGebsatz::PULSE], &units);
        ToText(rec[TGebsatz::VNST], vnst);
        ToText(rec[TGebsatz::ZIELNR], ziel);
        // The charges are summed and passed to DoNotOptimize, so the decoding and pricing cannot
        // be optimised away.
        sum += tariffs.CalcCharge(vnst, ziel, -1, units, secs, start);
    }
    benchmark::DoNotOptimize(sum);
    // Each iteration handles one record, so the reported rate is records per second.
    state.SetItemsProcessed(state.iterations());
}

} // namespace

static void BM_DecodeAndPriceFixed(benchmark::State &state)
{
    DecodeAndPrice(state, FixedDecoder(), FixedLines());
}
BENCHMARK(BM_DecodeAndPriceFixed);

static void BM_DecodeAndPriceSeparated(benchmark::State &state)
{
    DecodeAndPrice(state, SeparatedDecoder(), SeparatedLines());
}
BENCHMARK(BM_DecodeAndPriceSeparated);

static void BM_DecodeOnlyFixed(benchmark::State &state)
{
    const TCallDecoder decoder = FixedDecoder();
    const QList<QByteArray> lines = FixedLines();
    TGebsatz rec;
    qsizetype i = 0;
    for (auto _ : state) {
        const QByteArray &line = lines[i];
        i = (i + 1) & 63;
        decoder.Decode(decoder.FindDirection(line), line, rec, QDate(2024, 6, 1));
        // Using the first field's data keeps the decoding from being optimised away, since this
        // benchmark does no pricing.
        benchmark::DoNotOptimize(rec.F[0].constData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeOnlyFixed);

BENCHMARK_MAIN();
