#pragma once

// Decoding of one call-detail record line into the call record TGebsatz, driven by the module's import
// settings. A record line is bytes (one character per byte, cp1252): positions and lengths count bytes, and
// the decoded texts are bytes of the line.
//
// The hot path is TCallDecoder: it is prepared once from the settings (masks analysed, recognition entries
// checked) and then decodes any number of lines without touching the settings again. The free functions
// named after the settings operations prepare what they need on every call and exist for callers that decode
// a single line (the sample-record checker, tests).

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <array>
#include <functional>
#include <optional>

#include "UGebuehr.h"

// The decoded call record: 23 texts, named after the CALLS columns they feed.
struct TGebsatz
{
    enum Field {
        TIMEANFANG,
        TIMEENDE,
        TIMEKLINGEL,
        DAUER,
        KLINGELDAUER,
        VNST,
        ZIELNR,
        PULSE,
        BUENDEL,
        Spare10,
        PIN,
        CALLDIRECTION,
        Spare13,
        ZUSATZ1,
        ZUSATZ2,
        ZUSATZ3,
        ZUSATZ4,
        ZUSATZ5,
        ZUSATZ6,
        ZUSATZ7,
        ZUSATZ8,
        ZUSATZ9,
        Spare23,
        FieldCount
    };
    std::array<QByteArray, FieldCount> F;

    QByteArray &operator[](Field f) { return F[f]; }
    const QByteArray &operator[](Field f) const { return F[f]; }
    static Field Zusatz(int i) { return Field(ZUSATZ1 + i); } // i = 0..8
};

// Empties fields 1..9 and 11..22 and sets field 10 to "0". Keeps the texts' buffers so that decoding into
// the same record again allocates nothing.
void ClearGebsatz(TGebsatz &rec);

// Date-time values are days since 30.12.1899 00:00 whose fraction is the time of day.
constexpr double SecondsPerDay = 86400.0;

// The mask language: y m d h n s x (AM/PM) stand for the characters of their value, every other mask character
// skips one character of the text. Gives nothing when no value can be formed; callers take 0 then.
std::optional<double> ParseMaskedDateTime(QByteArrayView mask, QByteArrayView text, bool autoYear, QDate today);
std::optional<double> ParseMaskedDateTime(QByteArrayView mask, QByteArrayView text, bool autoYear);

// "dd.mm.yyyy hh:nn:ss" with fixed separators, whatever the locale, and back.
void DateTimeToGebText(double value, QByteArray &out);
QByteArray DateTimeToGebText(double value);
bool GebTextToDateTime(QByteArrayView text, double *value);

// An integer the way settings and records write it: an optional sign and digits, with blanks before and after
// (fixed layouts pad their fields); anything else (also a value outside 32 bits) is not a number.
bool ParseRecordInt(QByteArrayView text, qint32 *value);

// A mask analysed once: where each letter's field lies in the text.
class TDateMask
{
public:
    TDateMask() = default;
    explicit TDateMask(QByteArrayView mask);

    // complete, when given, tells whether the text holds a real moment: every letter of the mask has a number
    // in its field and the date those letters give exists (the time-only result of an impossible date such as
    // 31.02. is a value, but not a complete one).
    std::optional<double> Parse(QByteArrayView text, bool autoYear, QDate today, bool *complete = nullptr) const;
    // A duration mask of "s" only (or empty) means the field is a plain number of seconds.
    bool SecondsOnly() const { return m_secondsOnly; }

private:
    enum { LY, LM, LD, LH, LN, LS, LX, LetterCount };
    std::array<qint32, LetterCount> m_start {};
    std::array<qint32, LetterCount> m_count {};
    bool m_secondsOnly = true;
};

// The layout of one call direction, prepared for decoding.
struct TDecodeLayout
{
    static constexpr TPosLen Absent { -1, 0 };
    TPosLen StartDatum = Absent, StartZeit = Absent, EndeDatum = Absent, EndeZeit = Absent;
    TPosLen KlingelDatum = Absent, KlingelZeit = Absent, Dauer = Absent, KlingelDauer = Absent;
    TPosLen ASub = Absent, BSub = Absent, Takte = Absent, Buendel = Absent, PIN = Absent;
    std::array<TPosLen, 9> Zusatz { Absent, Absent, Absent, Absent, Absent, Absent, Absent, Absent, Absent };
    TDateMask StartMask, EndeMask, KlingelMask; // date mask + " " + time mask, trimmed of blanks
    TDateMask DauerMask, KlingelDauerMask;
    bool JahrAuto = false;
    bool PINDaten = false;
    qint32 PINPosition = 1;
    QByteArray PINCode;
    qint32 DelZeroDir = 0;
    QList<QByteArray> AmtAnl; // the trunk access codes, up to the first empty one
    bool AddZeroAmt = false;
    qint32 TimeMode = 0;

    // Sets the five masks from the eight mask texts of the settings.
    void SetMasks(QByteArrayView startDatumForm, QByteArrayView startZeitForm, QByteArrayView endeDatumForm,
        QByteArrayView endeZeitForm, QByteArrayView klingelDatumForm, QByteArrayView klingelZeitForm,
        QByteArrayView dauerForm, QByteArrayView klingelDauerForm);
    void SetAmtAnlStr(QByteArrayView amtAnlStr);
    static TDecodeLayout FromSetGS(const TSetGS &gs);
};

// Recognition of one call direction: entries of a position and a text.
struct TDirectionEntry
{
    bool Valid = false; // false: the position is not a number; such an entry never matches
    qint32 Pos = -1;
    QByteArray Text;
    QByteArray Source; // the entry as written in the settings, for the log
};

struct TDirectionRule
{
    bool Use = false;
    QList<TDirectionEntry> Entries;
};

// Splits DirStringAll into entries (up to the first empty one). A bad entry is logged once per process
// (direction given for the log line) and kept as not matching.
TDirectionRule MakeDirectionRule(bool use, QByteArrayView dirStringAll, int direction);

class TCallDecoder
{
public:
    TCallDecoder() = default;
    // Prepares the module's settings; layouts[d-1] is the layout of direction d.
    TCallDecoder(const TGebSatzDefault &settings, const std::array<const TSetGS *, 4> &layouts);

    bool Separated = false; // Trennung
    QByteArray Separator; // Trenner
    std::array<TDirectionRule, 4> Directions;
    std::array<TDecodeLayout, 4> Layouts;

    // 1..4, or -1 when no direction matches. The matched entry is given back when asked for.
    int FindDirection(QByteArrayView line, const TDirectionEntry **matched = nullptr) const;
    // Fills rec from the line by the layout of the direction (-1 and anything outside 1..4: direction 1).
    // today decides the automatic year. True when the start could be read (ParseRecord).
    bool Decode(int direction, QByteArrayView line, TGebsatz &rec, QDate today, unsigned *faults = nullptr) const;
    const TDecodeLayout &Layout(int direction) const;
};

// The fields a call is billed by that held no number although the layout has them (a duration the record
// must give, units that are not empty, the end a duration is computed from); the decoder took 0 for them, so
// the import names them.
enum TDecodeFault : unsigned {
    DecodeFaultDauer = 1,
    DecodeFaultPulse = 2,
    DecodeFaultEnde = 4,
};

// Decoding by one layout in either mode (separator ignored in fixed mode). True when the record's start could
// be read (TDateMask::Parse's complete, of the start or, with TimeMode 3, of the end it is computed from).
// faults, when given, receives the TDecodeFault bits of the record.
bool ParseRecord(const TDecodeLayout &layout, bool separated, QByteArrayView separator, QByteArrayView line,
    TGebsatz &rec, QDate today, unsigned *faults = nullptr);
int FindDirection(const std::array<TDirectionRule, 4> &rules, bool separated, QByteArrayView separator,
    QByteArrayView line, const TDirectionEntry **matched = nullptr);

// The operations by their settings names. The recognisers write the matched entry into DirStart/DirString of
// the direction, as the configurator shows them.
int FindDirectionFixed(TGebSatzDefault &settings, QByteArrayView line);
int FindDirectionSeparated(TGebSatzDefault &settings, QByteArrayView line);
void ParseFixedRecord(const TSetGS &layout, QByteArrayView line, TGebsatz &rec, QDate today = QDate());
void ParseSeparatedRecord(
    const TSetGS &layout, QByteArrayView line, TGebsatz &rec, QByteArrayView separator, QDate today = QDate());

// Field access of either mode on a line: fixed positions or parts split by the separator.
class TLineFields
{
public:
    TLineFields(QByteArrayView line, bool separated, QByteArrayView separator);
    // Fixed: bytes Pos..Pos+Len-1 (Pos below 1 counts as 1). Separated: part Pos (1-based), Len unused.
    QByteArrayView Field(TPosLen p) const;
    QByteArrayView Part(qint32 n) const; // separator mode only; empty outside 1..count
    QByteArrayView Line() const { return m_line; }
    bool Separated() const { return m_separated; }

private:
    QByteArrayView m_line;
    bool m_separated;
    QVarLengthArray<qsizetype, 96> m_bounds; // separator mode: start and end of each part, in pairs
};

// Where the decoder's and the Meridian table's log lines go: by default the daily log, time-stamped.
using TImportLogSink = std::function<void(const QString &)>;
void SetImportLogSink(TImportLogSink sink);
void ImportLog(const QString &text);
