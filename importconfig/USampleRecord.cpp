/*
 * Maps the positions typed for a record field onto a sample record, so the matching part can be
 * selected and shown as a "Select: ... = (...)" line, and builds sample records to test with.
 * Fixed positions are 1-based and, unless LengthWithPrefix is set, counted after the first
 * ";"-separated prefix, whose length PrefixLength adds as an offset; MouseSelection maps back the
 * other way. Separated positions are field numbers split by a one-character Separator.
 */
#include "USampleRecord.h"

#include <QStringList>

namespace {
bool toNumber(const QString &text, int *value)
{
    // The value is written even when the text is no number; callers act only on the returned flag.
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}

QString field(const QString &text, int n, QChar separator)
{
    const QStringList parts = text.split(separator);
    return n >= 0 && n < parts.size() ? parts.at(n) : QString();
}
} // namespace

QString TSampleRecordChecker::firstPrefix() const
{
    return field(Prefix, 0, QLatin1Char(';'));
}

int TSampleRecordChecker::PrefixLength() const
{
    // Example: Prefix "AB;CD" gives 2 unless LengthWithPrefix is set, when positions already count
    // the prefix.
    return LengthWithPrefix ? 0 : int(firstPrefix().size());
}

TSampleSelection TSampleRecordChecker::SelectFixed(int start, int length) const
{
    TSampleSelection r;
    const int p = PrefixLength();
    // A position before the first counted one may still point into an uncounted prefix.
    if (start + p < 0 || length < 0 || Sample.size() < qint64(start) + length + p)
        return r;
    r.select = true;
    r.start = start + p;
    r.length = length;
    r.line = QStringLiteral("Select: %1,%2 = (%3)").arg(start + 1).arg(length).arg(Sample.mid(r.start, length));
    return r;
}

TSampleSelection TSampleRecordChecker::SelectSeparated(int fieldNumber, const QString &separator) const
{
    TSampleSelection r;
    // Marked as a selection even when the field is not found; start and length then keep their
    // defaults.
    r.select = true;
    // A separator of several characters never matches, so only field 1 exists then.
    int begin = -1;
    if (fieldNumber >= 1) {
        begin = 0;
        // Example: field 3 of "a;bb;ccc;d" skips two separators to begin at 5, ends at the next
        // one and selects "ccc"; the last field runs to the sample's end. An empty separator also
        // leaves only field 1.
        for (int k = 1; k < fieldNumber && begin >= 0; ++k) {
            const int at = separator.size() == 1 ? int(Sample.indexOf(separator.at(0), begin)) : -1;
            begin = at < 0 ? -1 : at + 1;
        }
    }
    if (begin >= 0) {
        int end = separator.size() == 1 ? int(Sample.indexOf(separator.at(0), begin)) : -1;
        if (end < 0)
            end = int(Sample.size());
        r.start = begin;
        r.length = end - begin;
    }
    r.line = QStringLiteral("Select: %1 = (%2)").arg(fieldNumber).arg(Sample.mid(r.start, r.length));
    return r;
}

TSampleSelection TSampleRecordChecker::PositionDoubleClick(const QString &editText) const
{
    if (editText.isEmpty() || Sample.isEmpty())
        return {};
    int pos = 0, len = 0;
    if (!Separated) {
        if (!toNumber(field(editText, 0, QLatin1Char(',')), &pos)
            || !toNumber(field(editText, 1, QLatin1Char(',')), &len))
            return {};
        return SelectFixed(pos - 1, len);
    }
    if (!toNumber(field(editText, 0, QLatin1Char(',')), &pos))
        return {};
    return SelectSeparated(pos, Separator);
}

TSampleSelection TSampleRecordChecker::DirectionMarkDoubleClick(const QString &editText) const
{
    if (editText.isEmpty() || Sample.isEmpty())
        return {};
    int pos = 0;
    if (!Separated) {
        if (!toNumber(field(editText, 0, QLatin1Char(',')), &pos))
            return {};
        // The length is that of the mark text: "12,ABC" selects 3 characters from position 12.
        return SelectFixed(pos - 1, int(field(editText, 1, QLatin1Char(',')).size()));
    }
    if (!toNumber(editText, &pos))
        return {};
    return SelectSeparated(pos, Separator);
}

QString TSampleRecordChecker::MouseSelection(int selectionStart, const QString &selectedText) const
{
    // Inverse of SelectFixed's offset: sample index 4 with offset 2 is shown as position 3.
    return QStringLiteral("Select: %1,%2 = (%3)")
        .arg(selectionStart - PrefixLength() + 1)
        .arg(selectedText.size())
        .arg(selectedText);
}

QString TSampleRecordChecker::FixedSample() const
{
    int length = 0;
    if (RecordLength.isEmpty() || !Sample.isEmpty() || !toNumber(RecordLength, &length))
        return QString();
    // A mistyped huge record length must not build a text of gigabytes.
    if (length > MaxSampleLength)
        return QString();
    const QString first = firstPrefix();
    const int counted = LengthWithPrefix ? int(first.size()) : 0;
    QString sample = Prefix == QLatin1String(";") ? Prefix : first;
    // Digits continue the count after a counted prefix: length 5 with "AB;" gives "AB345" when
    // LengthWithPrefix is set and "AB12345" otherwise.
    for (int i = 1; i <= length - counted; ++i)
        sample += QChar(u'0' + (i + counted) % 10);
    // An empty built sample comes back as empty but non-null text, unlike the null of the early
    // returns.
    return sample.isNull() ? QStringLiteral("") : sample;
}

QString TSampleRecordChecker::SeparatedSample() const
{
    if (!Sample.isEmpty() || Separator.isEmpty())
        return QString();
    QString sample;
    // For ";" this gives "1;2;...;15;", with a separator after the last number too.
    for (int i = 1; i <= 15; ++i)
        sample += QString::number(i) + Separator;
    return sample;
}
