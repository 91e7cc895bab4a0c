#include "UStatExport.h"

#include "UCfg.h"
#include "UFbStatement.h"
#include "USqlBind.h"

#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

#include <array>

QSqlRecord TStatResultSource::Record() const
{
    QSqlRecord r;
    for (const QString &name : FieldNames())
        r.append(QSqlField(name));
    return r;
}

TQueryResultSource::TQueryResultSource(QSqlQuery &q)
    : m_q(q)
{
}

QStringList TQueryResultSource::FieldNames() const
{
    QStringList names;
    const QSqlRecord r = m_q.record();
    for (int i = 0; i < r.count(); ++i)
        names.append(r.fieldName(i));
    return names;
}

bool TQueryResultSource::Next()
{
    return m_q.next();
}

QVariant TQueryResultSource::Value(int col) const
{
    return m_q.value(col);
}

TCursorResultSource::TCursorResultSource(TFbCursor &cursor)
    : m_cursor(cursor)
{
}

QStringList TCursorResultSource::FieldNames() const
{
    QStringList names;
    for (int c = 0; c < m_cursor.ColumnCount(); ++c)
        names.append(m_cursor.ColumnName(c));
    return names;
}

QSqlRecord TCursorResultSource::Record() const
{
    QSqlRecord r;
    for (int c = 0; c < m_cursor.ColumnCount(); ++c) {
        QSqlField f(m_cursor.ColumnName(c), m_cursor.ColumnType(c));
        if (m_cursor.ColumnScale(c) < 0)
            f.setPrecision(-m_cursor.ColumnScale(c));
        r.append(f);
    }
    return r;
}

bool TCursorResultSource::Next()
{
    return m_cursor.Next();
}

QVariant TCursorResultSource::Value(int col) const
{
    return m_cursor.Value(col);
}

QString TCursorResultSource::Error() const
{
    return m_cursor.Error();
}

void TCp1252Losses::Add(int row)
{
    ++m_count;
    if (m_first.size() < 10)
        m_first.append(row);
}

QString TCp1252Losses::Message(const QString &fileName) const
{
    if (m_count == 0)
        return QString();
    QStringList rows;
    for (int r : m_first)
        rows.append(QString::number(r));
    if (m_count > m_first.size())
        rows.append(QStringLiteral("..."));
    return QStringLiteral("%1 %2 Zeichen, die in der Datei %3 nicht darstellbar sind; dort steht \"?\" an ihrer "
                          "Stelle. %4 %5")
        .arg(m_count)
        .arg(m_count == 1 ? QStringLiteral("Zeile enthält") : QStringLiteral("Zeilen enthalten"))
        .arg(fileName)
        .arg(m_count == 1 ? QStringLiteral("Zeile") : QStringLiteral("Zeilen"))
        .arg(rows.join(QStringLiteral(", ")));
}

namespace {
// cp1252 byte of each UTF-16 unit; 0 where there is none (NUL itself is handled apart).
const std::array<char, 65536> &Cp1252Table()
{
    static const std::array<char, 65536> table = [] {
        std::array<char, 65536> t {};
        for (int b = 1; b < 256; ++b) {
            const QString u = FromCp1252(QByteArray(1, char(b)));
            t[u.at(0).unicode()] = char(b);
        }
        return t;
    }();
    return table;
}
} // namespace

namespace {
// The cp1252 byte of the character at p[i]; "?" (and whole false) when there is none. A
// character outside the BMP takes both its units (i moves on by one) and becomes one "?".
char Cp1252Byte(const char16_t *p, qsizetype &i, qsizetype n, bool &whole)
{
    const char16_t u = p[i];
    const char b = u == 0 ? '\0' : Cp1252Table()[u];
    if (b != 0 || u == 0)
        return b;
    whole = false;
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
        ++i;
    return '?';
}
} // namespace

bool AppendCp1252(QByteArray &out, const QString &text)
{
    bool whole = true;
    const qsizetype n = text.size();
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype at = out.size();
    out.resize(at + n);
    char *d = out.data() + at;
    qsizetype k = 0;
    for (qsizetype i = 0; i < n; ++i)
        d[k++] = Cp1252Byte(p, i, n, whole);
    out.resize(at + k);
    return whole;
}

QChar ExportSeparator(TExportKind kind)
{
    return kind == TExportKind::Csv || kind == TExportKind::ExcelCsv ? QLatin1Char(';') : QLatin1Char('\t');
}

QString ExportExtension(TExportKind kind)
{
    switch (kind) {
    case TExportKind::AllFiles:
        return QString();
    case TExportKind::Text:
        return QStringLiteral(".TXT");
    default:
        return QStringLiteral(".CSV");
    }
}

namespace {

enum class TFieldClass { Text, Date, Other };

TFieldClass ClassOf(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return TFieldClass::Text;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return TFieldClass::Date;
    default:
        return TFieldClass::Other;
    }
}

QString Enclose(const QString &s, QChar quote)
{
    QString q = s;
    q.replace(quote, QString(2, quote));
    return quote + q + quote;
}

// Quotes a field that would otherwise shift a column or a row.
QString Guard(const QString &s, QChar sep, QChar quote)
{
    if (s.contains(sep) || s.contains(quote) || s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')))
        return Enclose(s, quote);
    return s;
}

template <typename FieldFn>
bool WriteRows(TStatResultSource &src, QIODevice &out, QChar sep, QChar quote, const TExportProgress &progress,
    QString *error, TCp1252Losses *losses, FieldFn field)
{
    QByteArray line;
    auto flush = [&] {
        if (out.write(line) != line.size()) {
            if (error)
                *error = QStringLiteral("Fehler: ") + out.errorString();
            return false;
        }
        return true;
    };
    const QStringList names = src.FieldNames();
    const char sepByte = char(sep.unicode());
    for (int c = 0; c < names.size(); ++c) {
        if (c > 0)
            line += sepByte;
        AppendCp1252(line, Guard(names.at(c), sep, quote));
    }
    line += "\r\n";
    if (!flush())
        return false;
    line.clear();
    const int cols = int(names.size());
    int rows = 0;
    // Lines are handed to the device in blocks.
    constexpr qsizetype block = 64 * 1024;
    while (src.Next()) {
        bool whole = true;
        for (int c = 0; c < cols; ++c) {
            if (c > 0)
                line += sepByte;
            const QVariant v = src.Value(c);
            if (v.isNull())
                line += "null";
            else
                whole = field(v, line) && whole;
        }
        line += "\r\n";
        ++rows;
        if (!whole && losses)
            losses->Add(rows);
        if (line.size() >= block) {
            if (!flush())
                return false;
            line.clear();
        }
        if (rows % 100 == 0 && progress)
            progress(rows);
    }
    if (!flush())
        return false;
    if (!src.Error().isEmpty()) {
        if (error)
            *error = QStringLiteral("Fehler: ") + src.Error();
        return false;
    }
    return true;
}

// Two digits of n at p.
char16_t *Digits2(char16_t *p, int n)
{
    *p++ = char16_t(u'0' + n / 10);
    *p++ = char16_t(u'0' + n % 10);
    return p;
}

} // namespace

// The text of a value as the system writes it; dates and times in their German form, built
// from their fields without a format string; exact numerics digit for digit.
QString ExportValueText(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Int:
        return QString::number(v.toInt());
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::QByteArray:
        return FromCp1252(v.toByteArray());
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const bool stamp = v.metaType().id() == QMetaType::QDateTime;
        const QDateTime dt = stamp ? v.toDateTime() : QDateTime();
        const QDate d = stamp ? dt.date() : v.toDate();
        if (!d.isValid() || d.year() < 1000 || d.year() > 9999)
            return SqlValueText(v);
        QString out(stamp ? 19 : 10, Qt::Uninitialized);
        char16_t *p = reinterpret_cast<char16_t *>(out.data());
        p = Digits2(p, d.day());
        *p++ = u'.';
        p = Digits2(p, d.month());
        *p++ = u'.';
        p = Digits2(p, d.year() / 100);
        p = Digits2(p, d.year() % 100);
        if (stamp) {
            const QTime t = dt.time();
            *p++ = u' ';
            p = Digits2(p, t.hour());
            *p++ = u':';
            p = Digits2(p, t.minute());
            *p++ = u':';
            Digits2(p, t.second());
        }
        return out;
    }
    default:
        if (v.metaType() == QMetaType::fromType<TFbDecimal>())
            return v.value<TFbDecimal>().Text(QLatin1Char(','));
        return SqlValueText(v);
    }
}

namespace {

QString TextOf(const QVariant &v)
{
    return ExportValueText(v);
}

// Whether a spreadsheet takes a text beginning with c as a formula: "=", "+", "-" and "@" start
// one, and some spreadsheets skip a leading TAB or CR before them.
bool StartsFormula(char c)
{
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// The longest text a spreadsheet takes as a constant inside a formula.
constexpr qsizetype MaxFormulaText = 255;

// A text or date field: its apostrophes dropped, its "," as blanks, CR dropped when asked,
// enclosed in quote with the quote doubled inside, as cp1252. zeroMark: a text that begins
// with "0" is written as the result of a formula, ="0815" (the spreadsheet then keeps the
// zero). spreadsheet: a text that a spreadsheet would run as a formula ("=1+1", "+49 30 1234",
// "@x") is written the same way, as ="=1+1", so it shows as typed and runs nothing; one too
// long for a formula's constant gets a leading apostrophe instead. Such a form that holds the
// separator or a line break is quoted as a whole. False when a character had to become "?".
bool AppendScrubbed(QByteArray &out, const QString &text, char quote, bool dropCr, bool zeroMark,
    bool spreadsheet = false, char sep = ';')
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    const qsizetype at = out.size();
    out += quote;
    bool whole = true;
    qsizetype length = 0;
    bool breaksField = false;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == u'\'' || (dropCr && p[i] == u'\r'))
            continue;
        const char b = p[i] == u',' ? ' ' : Cp1252Byte(p, i, n, whole);
        if (b == quote)
            out += quote;
        out += b;
        ++length;
        breaksField = breaksField || b == sep || b == '\n' || b == '\r';
    }
    out += quote;
    if (length == 0)
        return whole;
    const char lead = out.at(at + 1);
    const bool formula = spreadsheet && StartsFormula(lead);
    if (!formula && !(zeroMark && lead == '0'))
        return whole;
    if (length > MaxFormulaText) {
        if (formula)
            out.insert(at + 1, '\'');
        return whole;
    }
    if (!breaksField) {
        out.insert(at, '=');
        return whole;
    }
    // ="a;b" would end at the separator: the whole form in quotes, its quotes doubled again.
    QByteArray form = '=' + out.mid(at);
    out.truncate(at);
    out += quote;
    for (const char c : form) {
        if (c == quote)
            out += quote;
        out += c;
    }
    out += quote;
    return whole;
}

// Any other field (numbers, booleans): as text, quoted only when it would shift a column or a row.
bool AppendOther(QByteArray &out, const QVariant &v, QChar sep, QChar quote)
{
    return AppendCp1252(out, Guard(TextOf(v), sep, quote));
}

} // namespace

bool ExportToTextFile(TStatResultSource &src, QIODevice &out, TExportKind kind, const TExportProgress &progress,
    QString *error, TCp1252Losses *losses, bool excelQuoting)
{
    const QChar sep = ExportSeparator(kind);
    const bool excel = kind == TExportKind::ExcelCsv || excelQuoting;
    const QChar quote = excel ? QLatin1Char('"') : QLatin1Char('\'');
    return WriteRows(src, out, sep, quote, progress, error, losses, [&](const QVariant &v, QByteArray &line) {
        if (ClassOf(v) == TFieldClass::Other)
            return AppendOther(line, v, sep, quote);
        return AppendScrubbed(line, TextOf(v), char(quote.unicode()), excel, false, excel, char(sep.unicode()));
    });
}

bool ExportExcelCsv(
    TStatResultSource &src, QIODevice &out, const TExportProgress &progress, QString *error, TCp1252Losses *losses)
{
    const QChar sep = QLatin1Char(';');
    const QChar quote = QLatin1Char('"');
    return WriteRows(src, out, sep, quote, progress, error, losses, [&](const QVariant &v, QByteArray &line) {
        const TFieldClass c = ClassOf(v);
        if (c == TFieldClass::Other)
            return AppendOther(line, v, sep, quote);
        return AppendScrubbed(line, TextOf(v), '"', c == TFieldClass::Text, c == TFieldClass::Text, true, ';');
    });
}
