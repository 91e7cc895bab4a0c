#include "UStatSqlText.h"

namespace {

bool IsLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Letters, digits, "_" and "$" continue a name; "_" also begins one (a character set's
// introducer such as _UTF8).
bool IsNameChar(QChar c)
{
    return IsLetter(c) || IsDigit(c) || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The character that ends q'<c>...<end>' : the partner of an opening bracket, else c itself.
QChar QLiteralEnd(QChar open)
{
    switch (open.unicode()) {
    case '(':
        return QLatin1Char(')');
    case '[':
        return QLatin1Char(']');
    case '{':
        return QLatin1Char('}');
    case '<':
        return QLatin1Char('>');
    default:
        return open;
    }
}

// A span of text quoted by q from from on: the quote doubled inside stays inside.
TSqlSpan Quoted(const QString &sql, qsizetype from, QChar q, TSqlPart part)
{
    TSqlSpan s;
    s.part = part;
    s.start = from;
    s.contentStart = from + 1;
    const qsizetype n = sql.size();
    for (qsizetype j = from + 1; j < n; ++j) {
        if (sql.at(j) != q)
            continue;
        if (j + 1 < n && sql.at(j + 1) == q) {
            ++j;
            continue;
        }
        s.contentEnd = j;
        s.end = j + 1;
        return s;
    }
    s.contentEnd = s.end = n;
    s.closed = false;
    return s;
}

// The spans of sql. prefix: sql is the text before a position, so a q'<c>... not closed in it
// may still be closed after it and counts as an open alternative literal.
QList<TSqlSpan> Spans(const QString &sql, bool prefix)
{
    QList<TSqlSpan> spans;
    const qsizetype n = sql.size();
    auto at = [&](qsizetype k) { return k < n ? sql.at(k) : QChar(); };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            TSqlSpan s;
            s.part = TSqlPart::LineComment;
            s.start = i;
            s.contentStart = i + 2;
            // The engine ends the comment at a carriage return as well as at a line feed.
            qsizetype e = i + 2;
            while (e < n && sql.at(e) != QLatin1Char('\n') && sql.at(e) != QLatin1Char('\r'))
                ++e;
            if (e == n)
                e = -1;
            s.contentEnd = e < 0 ? n : e;
            s.end = e < 0 ? n : e + 1;
            s.closed = e >= 0;
            spans.append(s);
            i = s.end;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            TSqlSpan s;
            s.part = TSqlPart::BlockComment;
            s.start = i;
            s.contentStart = i + 2;
            const qsizetype e = sql.indexOf(QStringLiteral("*/"), i + 2);
            s.contentEnd = e < 0 ? n : e;
            s.end = e < 0 ? n : e + 2;
            s.closed = e >= 0;
            spans.append(s);
            i = s.end;
        } else if (c == QLatin1Char('\'')) {
            spans.append(Quoted(sql, i, c, TSqlPart::Literal));
            i = spans.last().end;
        } else if (c == QLatin1Char('"')) {
            spans.append(Quoted(sql, i, c, TSqlPart::Identifier));
            i = spans.last().end;
        } else if (IsLetter(c) || c == QLatin1Char('_')) {
            qsizetype j = i + 1;
            while (j < n && IsNameChar(sql.at(j)))
                ++j;
            // A lone q (at the start of a token) followed by a quote opens an alternative literal,
            // delimited by any character after the quote (a blank or a line end too). One that is
            // never closed is no literal to the engine: the q is a name and the quote opens a
            // plain literal.
            const bool opens = j == i + 1 && (c == QLatin1Char('q') || c == QLatin1Char('Q'))
                && at(j) == QLatin1Char('\'') && i + 2 < n;
            qsizetype close = -1;
            if (opens) {
                const QChar end = QLiteralEnd(sql.at(i + 2));
                for (qsizetype k = i + 3; k + 1 < n && close < 0; ++k)
                    if (sql.at(k) == end && sql.at(k + 1) == QLatin1Char('\''))
                        close = k;
            }
            if (close >= 0 || (prefix && opens)) {
                TSqlSpan s;
                s.part = TSqlPart::QLiteral;
                s.start = i;
                s.contentStart = i + 3;
                s.contentEnd = close >= 0 ? close : n;
                s.end = close >= 0 ? close + 2 : n;
                s.closed = close >= 0;
                spans.append(s);
                i = s.end;
            } else {
                i = j;
            }
        } else if (IsDigit(c)) {
            qsizetype j = i + 1;
            while (j < n && (IsDigit(sql.at(j)) || sql.at(j) == QLatin1Char('.')))
                ++j;
            if (j < n && (sql.at(j) == QLatin1Char('e') || sql.at(j) == QLatin1Char('E'))) {
                qsizetype k = j + 1;
                if (k < n && (sql.at(k) == QLatin1Char('+') || sql.at(k) == QLatin1Char('-')))
                    ++k;
                if (k < n && IsDigit(sql.at(k))) {
                    j = k;
                    while (j < n && IsDigit(sql.at(j)))
                        ++j;
                }
            }
            i = j;
        } else {
            ++i;
        }
    }
    return spans;
}

} // namespace

QList<TSqlSpan> SqlSpans(const QString &sql)
{
    return Spans(sql, false);
}

TSqlPart SqlPartBefore(const QString &sql, qsizetype pos)
{
    const QList<TSqlSpan> spans = Spans(sql.left(pos), true);
    if (spans.isEmpty() || spans.last().closed)
        return TSqlPart::Code;
    return spans.last().part;
}

QString SqlCodeOnly(const QString &sql, bool *unterminated)
{
    QString out;
    out.reserve(sql.size());
    qsizetype from = 0;
    bool open = false;
    for (const TSqlSpan &s : SqlSpans(sql)) {
        out += QStringView(sql).mid(from, s.start - from);
        switch (s.part) {
        case TSqlPart::Literal:
        case TSqlPart::QLiteral:
            out += QStringLiteral(" '' ");
            break;
        case TSqlPart::Identifier:
            out += QStringLiteral(" X ");
            break;
        default:
            out += QLatin1Char(' ');
            break;
        }
        // A comment on the last line needs no line end.
        if (!s.closed && s.part != TSqlPart::LineComment)
            open = true;
        from = s.end;
    }
    out += QStringView(sql).mid(from);
    if (unterminated)
        *unterminated = open;
    return out;
}

QStringList SqlNames(const QString &sql)
{
    QStringList names;
    auto words = [&](qsizetype from, qsizetype to) {
        qsizetype i = from;
        while (i < to) {
            const QChar c = sql.at(i);
            if (IsLetter(c) || c == QLatin1Char('_') || IsDigit(c)) {
                qsizetype j = i + 1;
                while (j < to && IsNameChar(sql.at(j)))
                    ++j;
                // A number (also 1e5) is no name.
                if (!IsDigit(c))
                    names.append(sql.mid(i, j - i).toUpper());
                i = j;
            } else {
                ++i;
            }
        }
    };
    qsizetype from = 0;
    for (const TSqlSpan &s : SqlSpans(sql)) {
        words(from, s.start);
        if (s.part == TSqlPart::Identifier) {
            QString name = sql.mid(s.contentStart, s.contentEnd - s.contentStart)
                               .replace(QStringLiteral("\"\""), QStringLiteral("\""));
            // The engine ignores blanks at the end of a name: "INICONFIG " is the table INICONFIG.
            while (name.endsWith(QLatin1Char(' ')))
                name.chop(1);
            names.append(name);
        }
        from = s.end;
    }
    words(from, sql.size());
    return names;
}
