// Arbitrary import settings and record lines through recognition, decoding, Meridian pairing and pricing:
// nothing may crash, hang or read outside the line, and decoding must not depend on what the record held before.
#include "MemIniStore.h"
#include "UCharge.h"
#include "UDecode.h"
#include "UMeridian.h"
#include "UTarife.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

// Built once per process: two tariff slots, the second with two special rules, and an extension
// map that includes an entry whose tariff field is not a number.
const TTarife &Tariffs()
{
    static const TTarife t = [] {
        MemIniStore ini;
        ini.WriteString("Tarif0", "Name", "Standard");
        ini.WriteString("Tarif0", "Einheit", "12");
        ini.WriteString("Tarif1", "Name", "Zonen");
        ini.WriteString("Tarif1", "Einheit", "10");
        ini.WriteString("Tarif1", "Sonder1", "0;60;00000000;00:00;2,5;08:00;9;18:00;4,5");
        ini.WriteString("Tarif1", "Sonder2", "1;1;10000000;00:00;0,4");
        TTarife tariffs(&ini);
        tariffs.SetNstMap({ "1=1,a,b", "2=0,a,b", "3=31,a,b", "4=x,a,b" });
        return tariffs;
    }();
    return t;
}

// At most max bytes, possibly none.
QByteArray Text(FuzzedDataProvider &in, size_t max = 24)
{
    const std::string s = in.ConsumeRandomLengthString(max);
    return QByteArray(s.data(), qsizetype(s.size()));
}

TPosLen Pair(FuzzedDataProvider &in)
{
    // The ranges start below zero, so positions of -2 and -1 and lengths of -1 reach the decoder
    // as well as valid ones.
    return { in.ConsumeIntegralInRange<qint32>(-2, 90), in.ConsumeIntegralInRange<qint32>(-1, 30) };
}

TDecodeLayout Layout(FuzzedDataProvider &in)
{
    TDecodeLayout L;
    for (TPosLen *p : { &L.StartDatum, &L.StartZeit, &L.EndeDatum, &L.EndeZeit, &L.KlingelDatum, &L.KlingelZeit,
             &L.Dauer, &L.KlingelDauer, &L.ASub, &L.BSub, &L.Takte, &L.Buendel, &L.PIN })
        *p = Pair(in);
    for (TPosLen &p : L.Zusatz)
        p = Pair(in);
    QByteArray masks[8];
    for (QByteArray &m : masks)
        m = Text(in, 20);
    // Eight masks, each up to 20 arbitrary bytes.
    L.SetMasks(masks[0], masks[1], masks[2], masks[3], masks[4], masks[5], masks[6], masks[7]);
    L.JahrAuto = in.ConsumeBool();
    L.PINDaten = in.ConsumeBool();
    L.PINPosition = in.ConsumeIntegralInRange<qint32>(-1, 2);
    L.PINCode = Text(in, 4);
    L.DelZeroDir = in.ConsumeIntegralInRange<qint32>(-1, 4);
    L.SetAmtAnlStr(Text(in, 12));
    L.AddZeroAmt = in.ConsumeBool();
    L.TimeMode = in.ConsumeIntegralInRange<qint32>(-1, 4);
    return L;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

qint64 g_now = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static initialiser runs once, replacing the import log with a sink that drops every
    // text.
    static const bool quiet = [] {
        SetImportLogSink([](const QString &) {});
        return true;
    }();
    (void)quiet;
    // The pairing object lives across inputs with a clock taken from g_now, which moves on one
    // minute per input, so each record is seen at a later time.
    static TMeridian meridian([] { return g_now; });
    g_now += 60 * 1000;

    FuzzedDataProvider in(data, size);
    TCallDecoder decoder;
    decoder.Separated = in.ConsumeBool();
    decoder.Separator = Text(in, 3);
    for (int d = 0; d < 4; ++d)
        decoder.Directions[d] = MakeDirectionRule(in.ConsumeBool(), Text(in, 30), d + 1);
    decoder.Layouts[0] = Layout(in);
    decoder.Layouts[1] = Layout(in);
    // Days stop at 28, so every year and month drawn gives a valid date.
    const QDate today(
        in.ConsumeIntegralInRange(1900, 2100), in.ConsumeIntegralInRange(1, 12), in.ConsumeIntegralInRange(1, 28));
    const bool pair = in.ConsumeBool();
    const std::string rest = in.ConsumeRemainingBytesAsString();
    // The line in a buffer of its own size, so that a read past its end is caught.
    const QByteArray line(rest.data(), qsizetype(rest.size()));

    const int d = decoder.FindDirection(line);
    // FindDirection may only answer -1 or one of the four directions.
    Check(d == -1 || (d >= 1 && d <= 4));
    // Decoding the same line into this record, which keeps whatever earlier inputs left in it, and
    // into a fresh one must give equal fields; otherwise a previous record leaked into the result.
    static TGebsatz reused; // keeps the buffers of earlier records
    decoder.Decode(d, line, reused, today);
    TGebsatz fresh;
    decoder.Decode(d, line, fresh, today);
    Check(reused.F == fresh.F);

    qint32 secs = -1, units = 0;
    // Both durations must parse and never be negative; pulses need only parse.
    Check(ParseRecordInt(fresh[TGebsatz::DAUER], &secs) && secs >= 0);
    Check(ParseRecordInt(fresh[TGebsatz::KLINGELDAUER], &secs) && secs >= 0);
    Check(ParseRecordInt(fresh[TGebsatz::PULSE], &units));
    // secs last held the ringing time, so the call duration is read back for pricing.
    ParseRecordInt(fresh[TGebsatz::DAUER], &secs);
    double start = 0;
    if (GebTextToDateTime(fresh[TGebsatz::TIMEANFANG], &start))
        Check(DateTimeToGebText(start) == fresh[TGebsatz::TIMEANFANG]);

    if (pair)
        meridian.PairRecord(line, decoder.Layout(d), decoder.Separated, decoder.Separator, fresh);

    const QString vnst = QString::fromLatin1(fresh[TGebsatz::VNST]);
    const QString ziel = QString::fromLatin1(fresh[TGebsatz::ZIELNR]);
    // Besides -1, 0 and 1 the loop tries 5 and 32, slots for which Tariffs has no section; the
    // charge is discarded, since only surviving the call is checked.
    for (int tariff : { -1, 0, 1, 5, 32 })
        (void)Tariffs().CalcCharge(vnst, ziel, tariff, units, secs, start);
    return 0;
}
