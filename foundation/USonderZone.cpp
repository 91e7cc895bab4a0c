/*
 * Reads and writes the text form of special number zones: a prefix, a charge interval, a day mask
 * and pairs of start time and price. ParseSpecialZoneValue splits the value at ";" and runs each
 * field through ParseZoneTime, ParseZonePrice and NormalizeDayMask, putting a fallback in for each
 * field it cannot read. FormatSpecialZoneValue writes a zone back with FormatZoneTime and
 * FormatZonePrice. SameSpecialZone parses both values and sorts their bands, so two spellings of
 * the same zone or a different band order compare equal.
 */
#include "USonderZone.h"

#include <QLocale>

#include <cmath>

namespace {
// Prices beyond this many cents per interval are taken for typing errors.
constexpr double MaxZonePrice = 1e9;

// One or two decimal digits, after trimming; -1 otherwise.
int smallNumber(QStringView text)
{
    text = text.trimmed();
    // Anything longer than two characters, such as "123", is refused before the loop, so the
    // result is at most 99.
    if (text.isEmpty() || text.size() > 2)
        return -1;
    int v = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}
} // namespace

int ParseZoneTime(QStringView text)
{
    // "7:05" gives the parts "7" and "05", so 7 * 3600 + 5 * 60 = 25500. A lone "7" is a single
    // part and gives -1.
    const QList<QStringView> parts = text.trimmed().split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return -1;
    const int h = smallNumber(parts.at(0));
    const int n = smallNumber(parts.at(1));
    const int s = parts.size() == 3 ? smallNumber(parts.at(2)) : 0;
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59)
        return -1;
    return h * 3600 + n * 60 + s;
}

QString FormatZoneTime(int secondsOfDay)
{
    // Out-of-range input is clamped to 00:00:00 or 23:59:59 rather than giving negative or 24+
    // hours. For example, 3725 gives "01:02:05".
    const int s = qBound(0, secondsOfDay, 86399);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

double ParseZonePrice(QStringView text, bool *ok)
{
    // Only sign, digits and one decimal mark: a thousands separator or an exponent is a typing
    // error here, not a number.
    text = text.trimmed();
    QString norm;
    norm.reserve(text.size());
    // Empty text starts out invalid, so the loop never runs.
    bool mark = false, digit = false, valid = !text.isEmpty();
    for (qsizetype i = 0; i < text.size() && valid; ++i) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9') {
            digit = true;
            norm += c;
        } else if ((c == u',' || c == u'.') && !mark) {
            mark = true;
            norm += u'.';
        } else if ((c == u'-' || c == u'+') && i == 0) {
            norm += c;
        } else {
            valid = false;
        }
    }
    double v = 0;
    if (valid && digit) {
        bool conv = false;
        // The C locale always reads "." as the decimal mark, so "2,5" (normalized to "2.5") gives
        // 2.5 on any machine.
        v = QLocale::c().toDouble(norm, &conv);
        valid = conv && std::isfinite(v) && std::fabs(v) <= MaxZonePrice;
    } else {
        valid = false;
    }
    if (ok)
        *ok = valid;
    return valid ? v : 0.0;
}

QString FormatZonePrice(double cents)
{
    if (cents == 0 || !std::isfinite(cents))
        return QStringLiteral("0");
    // The shortest digits that read back to the same double: 0.4 gives "0.4" and then "0,4".
    QString s = QString::number(cents, 'f', QLocale::FloatingPointShortest);
    s.replace(u'.', u',');
    return s;
}

QString NormalizeDayMask(const QString &mask)
{
    if (mask.size() == 9)
        return mask;
    if (mask.size() > 8)
        return mask.left(8);
    // A short mask is padded with zeros, so "12" becomes "12000000".
    return mask + QString(8 - mask.size(), u'0');
}

void SortZoneBands(QList<TZoneBand> &bands)
{
    // Equal start times are never swapped with each other directly, but a third band can still
    // reorder them. For example, bands starting at 5 (a), 5 (b) and 3 end as 3, 5 (b), 5 (a).
    for (qsizetype i = 0; i + 1 < bands.size(); ++i)
        for (qsizetype j = i + 1; j < bands.size(); ++j)
            if (bands.at(i).StartSec > bands.at(j).StartSec)
                bands.swapItemsAt(i, j);
}

bool ParseSpecialZoneValue(QStringView value, TSonderGasse &zone, QStringList *problems)
{
    const QList<QStringView> f = value.split(u';');
    // Fields past the end read as empty, so a short value falls back like an unreadable one.
    auto field = [&](qsizetype i) { return i < f.size() ? f.at(i) : QStringView(); };
    bool clean = true;
    auto problem = [&](const QString &text) {
        clean = false;
        if (problems)
            problems->append(text);
    };

    // The reset keeps nothing of whatever zone the caller passed in.
    zone = TSonderGasse();
    zone.Gasse = field(0).toString();

    bool ok = false;
    const int takt = field(1).trimmed().toInt(&ok);
    if (!ok) {
        zone.Takt = 60;
        problem(QStringLiteral("Takt \"%1\" unlesbar, 60 s verwendet").arg(field(1)));
    } else if (takt < 1) {
        // An interval below one second would never let a call's intervals end.
        zone.Takt = 60;
        problem(QStringLiteral("Takt %1 kleiner als 1 s, 60 s verwendet").arg(takt));
    } else {
        zone.Takt = takt;
    }

    // A non-digit is reported once, at its first position, and stays in the mask. DayDigit then
    // reads it as 0.
    zone.Maske = NormalizeDayMask(field(2).toString());
    for (qsizetype i = 0; i < zone.Maske.size(); ++i) {
        const QChar c = zone.Maske.at(i);
        if (c < u'0' || c > u'9') {
            problem(QStringLiteral("Maske \"%1\": Zeichen %2 ist keine Ziffer, als 0 verwendet")
                        .arg(zone.Maske)
                        .arg(i + 1));
            break;
        }
    }

    // Bands come in time/price pairs from field 3 on. The first empty time field ends them, and a
    // time without a price gets price 0 and a problem.
    for (qsizetype i = 3; i < f.size() && !f.at(i).isEmpty(); i += 2) {
        TZoneBand band;
        const int start = ParseZoneTime(f.at(i));
        if (start < 0)
            problem(QStringLiteral("Zeit \"%1\" unlesbar, 00:00 verwendet").arg(f.at(i)));
        band.StartSec = qMax(start, 0);
        bool priceOk = false;
        band.Preis = ParseZonePrice(field(i + 1), &priceOk);
        if (!priceOk)
            problem(QStringLiteral("Preis \"%1\" unlesbar, 0 verwendet").arg(field(i + 1)));
        zone.Bands.append(band);
    }
    return clean;
}

QString FormatSpecialZoneValue(const TSonderGasse &zone)
{
    QString s = zone.Gasse + u';' + QString::number(zone.Takt) + u';' + zone.Maske;
    for (const TZoneBand &b : zone.Bands)
        s += u';' + FormatZoneTime(b.StartSec) + u';' + FormatZonePrice(b.Preis);
    return s;
}

bool SameSpecialZone(QStringView a, QStringView b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty();
    TSonderGasse za, zb;
    // Parse problems are ignored. Two unreadable values compare by their fallbacks.
    ParseSpecialZoneValue(a, za);
    ParseSpecialZoneValue(b, zb);
    SortZoneBands(za.Bands);
    SortZoneBands(zb.Bands);
    return za == zb;
}
