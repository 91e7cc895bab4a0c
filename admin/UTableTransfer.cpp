#include "UTableTransfer.h"

#include "MyDBIniFil.h"
#include "UAdminProgram.h"
#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"
#include "USafePath.h"
#include "USqlBind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <unistd.h>

namespace {

const QChar Open(0xAB);
const QChar Close(0xBB);

QString Marker(int code)
{
    return Open + QString::number(code) + Close;
}

// A date-time format of the page (date format, a blank, time format) split into its fields.
// Letters are those of the system, in either case: d day, m month (minutes in the time format
// as n is), y year, h hours, n minutes, s seconds, z milliseconds.
struct TFormatField
{
    char kind = 0; // 'd' 'm' 'y' 'h' 'n' 's' 'z', or 0 for literal text
    int width = 0; // digits; 0 for one or two (a day, month, hour ... without a leading zero)
    QString literal;
};

struct TTransferFormat
{
    QList<TFormatField> fields;
    int timeStart = 0; // index of the blank between the date and the time part
    bool millis = false;
};

QString Quoted(const QString &text);

// Splits the two formats; false with the reason when they cannot be read back the same.
bool SplitTransferFormat(const QString &dateFormat, const QString &timeFormat, TTransferFormat *out, QString *why)
{
    out->fields.clear();
    out->millis = false;
    QString seen;
    auto add = [&](const QString &format, bool time) {
        const QString name = time ? QStringLiteral("Zeitformat ") : QStringLiteral("Datumsformat ");
        auto refuse = [&](const QString &what) {
            *why = name + Quoted(format) + QStringLiteral(": ") + what;
            return false;
        };
        for (int i = 0; i < format.size();) {
            const QChar c = format.at(i);
            if (!c.isLetter()) {
                if (c.isDigit() || c == QLatin1Char(',') || c == QLatin1Char('\'') || c == QLatin1Char('"')
                    || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == Open || c == Close)
                    return refuse(
                        QStringLiteral("das Zeichen ") + Quoted(QString(c)) + QStringLiteral(" ist nicht erlaubt"));
                if (!out->fields.isEmpty() && out->fields.last().kind == 0)
                    out->fields.last().literal += c;
                else
                    out->fields.append(TFormatField { 0, 0, QString(c) });
                ++i;
                continue;
            }
            int run = 1;
            while (i + run < format.size() && format.at(i + run).toLower() == c.toLower())
                ++run;
            const char letter = char(c.toLower().unicode() < 128 ? c.toLower().unicode() : '?');
            TFormatField f;
            if (!time && letter == 'd' && run <= 2)
                f = { 'd', run == 2 ? 2 : 0, {} };
            else if (!time && letter == 'm' && run <= 2)
                f = { 'm', run == 2 ? 2 : 0, {} };
            else if (!time && letter == 'y' && run == 4)
                f = { 'y', 4, {} };
            else if (time && letter == 'h' && run <= 2)
                f = { 'h', run == 2 ? 2 : 0, {} };
            else if (time && (letter == 'n' || letter == 'm') && run <= 2)
                f = { 'n', run == 2 ? 2 : 0, {} };
            else if (time && letter == 's' && run <= 2)
                f = { 's', run == 2 ? 2 : 0, {} };
            else if (time && letter == 'z' && run == 3)
                f = { 'z', 3, {} };
            else if (letter == 'y')
                return refuse(QStringLiteral("das Jahr muss vierstellig sein (yyyy)"));
            else
                return refuse(Quoted(format.mid(i, run)) + QStringLiteral(" kann nicht zurückgelesen werden"));
            if (seen.contains(QLatin1Char(f.kind)))
                return refuse(Quoted(format.mid(i, run)) + QStringLiteral(" kommt mehrfach vor"));
            if (!out->fields.isEmpty() && out->fields.last().kind != 0
                && (f.width == 0 || out->fields.last().width == 0))
                return refuse(QStringLiteral("zwei Zahlen ohne Trennzeichen"));
            seen += QLatin1Char(f.kind);
            out->millis = out->millis || f.kind == 'z';
            out->fields.append(f);
            i += run;
        }
        for (const QChar need : time ? QStringLiteral("hns") : QStringLiteral("dmy"))
            if (!seen.contains(need))
                return refuse(time ? QStringLiteral("Stunden, Minuten und Sekunden werden gebraucht")
                                   : QStringLiteral("Tag, Monat und Jahr werden gebraucht"));
        return true;
    };
    if (!add(dateFormat, false))
        return false;
    out->timeStart = out->fields.size();
    out->fields.append(TFormatField { 0, 0, QStringLiteral(" ") });
    if (!add(timeFormat, true))
        return false;
    // The blank between the parts joins the literals on both sides of it.
    if (out->timeStart + 1 < out->fields.size() && out->fields.at(out->timeStart + 1).kind == 0) {
        out->fields[out->timeStart].literal += out->fields.at(out->timeStart + 1).literal;
        out->fields.removeAt(out->timeStart + 1);
    }
    return true;
}

// The page's default formats, used where a caller's formats are refused.
const TTransferFormat &DefaultTransferFormat()
{
    static const TTransferFormat f = [] {
        TTransferFormat t;
        QString why;
        SplitTransferFormat(QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"), &t, &why);
        return t;
    }();
    return f;
}

TTransferFormat TransferFormatOrDefault(const QString &dateFormat, const QString &timeFormat)
{
    TTransferFormat f;
    QString why;
    return SplitTransferFormat(dateFormat, timeFormat, &f, &why) ? f : DefaultTransferFormat();
}

// n in decimal, with leading zeros up to width.
void AppendNumber(QString &out, int n, int width)
{
    char digits[12];
    int len = 0;
    unsigned v = n < 0 ? 0u : unsigned(n);
    do {
        digits[len++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = len; i < width; ++i)
        out += QLatin1Char('0');
    while (len)
        out += QLatin1Char(digits[--len]);
}

void AppendDateTime(QString &out, const QDate &d, const QTime &t, const TTransferFormat &f)
{
    for (const TFormatField &field : f.fields) {
        switch (field.kind) {
        case 'd':
            AppendNumber(out, d.day(), field.width);
            break;
        case 'm':
            AppendNumber(out, d.month(), field.width);
            break;
        case 'y':
            AppendNumber(out, d.year(), field.width);
            break;
        case 'h':
            AppendNumber(out, t.hour(), field.width);
            break;
        case 'n':
            AppendNumber(out, t.minute(), field.width);
            break;
        case 's':
            AppendNumber(out, t.second(), field.width);
            break;
        case 'z':
            AppendNumber(out, t.msec(), field.width);
            break;
        default:
            out += field.literal;
        }
    }
}

// Reads a value written by AppendDateTime; the time part may be missing (midnight).
bool ReadDateTime(QStringView text, const TTransferFormat &f, QDate *date, QTime *time)
{
    int values['z' + 1] = {};
    int pos = 0;
    const int n = int(text.size());
    for (int i = 0; i < f.fields.size(); ++i) {
        if (i == f.timeStart && pos == n)
            break;
        const TFormatField &field = f.fields.at(i);
        if (field.kind == 0) {
            if (text.mid(pos, field.literal.size()) != field.literal)
                return false;
            pos += int(field.literal.size());
            continue;
        }
        const int most = field.width ? field.width : 2;
        int digits = 0, v = 0;
        while (digits < most && pos < n && text[pos].unicode() >= '0' && text[pos].unicode() <= '9') {
            v = v * 10 + (text[pos].unicode() - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || (field.width && digits != field.width))
            return false;
        values[int(field.kind)] = v;
    }
    if (pos != n)
        return false;
    *date = QDate(values[int('y')], values[int('m')], values[int('d')]);
    *time = QTime(values[int('h')], values[int('n')], values[int('s')], values[int('z')]);
    return date->isValid() && time->isValid();
}

bool IsTextType(int id)
{
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

QString Quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Keywords and functions a condition may use besides the table's columns.
const QSet<QString> &HarmlessWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *w : { "WHERE", "AND", "OR", "NOT", "IS", "NULL", "LIKE", "STARTING", "WITH", "CONTAINING",
                 "BETWEEN", "IN", "ORDER", "BY", "ASC", "DESC", "ASCENDING", "DESCENDING", "NULLS", "FIRST", "LAST",
                 "CAST", "AS", "UPPER", "LOWER", "TRIM", "BOTH", "LEADING", "TRAILING", "EXTRACT", "FROM", "FOR",
                 "SUBSTRING", "COALESCE", "NULLIF", "ABS", "ROUND", "CHAR_LENGTH", "ESCAPE", "TRUE", "FALSE",
                 "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "YEAR", "MONTH", "DAY", "HOUR", "MINUTE",
                 "SECOND", "WEEKDAY", "YEARDAY", "DATE", "TIME", "TIMESTAMP", "INTEGER", "BIGINT", "SMALLINT",
                 "VARCHAR", "CHAR", "NUMERIC", "DECIMAL", "DOUBLE", "PRECISION", "FLOAT" })
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

QSet<QString> UpperSet(const QStringList &names)
{
    QSet<QString> s;
    for (const QString &n : names)
        s.insert(n.trimmed().toUpper());
    return s;
}

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

namespace {

// Appends text with the TableExportFile markers: one pass, the text copied as it is when it
// holds nothing to mark.
void AppendEncoded(QString &out, const QString &text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 13:
        case 10:
        case ',':
        case '\'':
            out += Open;
            out += QString::number(c.unicode());
            out += Close;
            break;
        default:
            out += c;
        }
    }
}

// What a written value may not carry exactly (bits of the result of AppendExportValue).
enum TInexact : unsigned {
    LostMillis = 1, // milliseconds the time format does not write
    MarkerInText = 2, // a text holding a marker sequence itself: it reads back as another character
    OutsideCp1252 = 4, // characters the file's code page does not have: written as "?"
};

bool HoldsMarker(const QString &text)
{
    if (!text.contains(Open))
        return false;
    for (const int code : { 10, 13, 44, 39 })
        if (text.contains(Marker(code)))
            return true;
    return false;
}

// Appends one value in the export's form; returns the TInexact bits of what it could not
// write exactly.
unsigned AppendExportValue(QString &out, const QVariant &value, bool sqlForm, const TTransferFormat &format)
{
    if (value.isNull() || !value.isValid()) {
        out += QLatin1String("null");
        return 0;
    }
    const int id = value.metaType().id();
    if (IsTextType(id)) {
        const QString text = value.toString();
        out += QLatin1Char('\'');
        unsigned inexact = 0;
        if (!sqlForm) {
            AppendEncoded(out, text);
            if (HoldsMarker(text))
                inexact |= MarkerInText;
        } else if (text.contains(QLatin1Char('\''))) {
            out += ReplaceAll(text, QStringLiteral("'"), QStringLiteral("''"));
        } else {
            out += text;
        }
        out += QLatin1Char('\'');
        return inexact;
    }
    if (id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime) {
        QDate d(1899, 12, 30); // the zero date of the system
        QTime t(0, 0);
        if (id == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            d = dt.date();
            t = dt.time();
        } else if (id == QMetaType::QDate) {
            d = value.toDate();
        } else {
            t = value.toTime();
        }
        out += QLatin1Char('\'');
        AppendDateTime(out, d, t, format);
        out += QLatin1Char('\'');
        return !format.millis && t.msec() != 0 ? unsigned(LostMillis) : 0u;
    }
    switch (id) {
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same number.
        out += QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        break;
    case QMetaType::Bool:
        out += value.toBool() ? QLatin1String("True") : QLatin1String("False");
        break;
    case QMetaType::Int:
    case QMetaType::Short:
        out += QString::number(value.toInt());
        break;
    case QMetaType::LongLong:
        out += QString::number(value.toLongLong());
        break;
    default:
        out += CommaToPoint(value.toString());
    }
    return 0;
}

// Appends text in cp1252; returns how many characters the code page does not have (each
// written as "?").
int AppendCp1252(QByteArray &out, const QString &text)
{
    int missing = 0;
    const qsizetype n = text.size();
    const QChar *c = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = c[i].unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += char(u);
            continue;
        }
        if (c[i].isHighSurrogate() && i + 1 < n && c[i + 1].isLowSurrogate())
            ++i; // one character outside the BMP, one replacement
        const QByteArray one = ToCp1252(QString(QChar(u)));
        if (c[i].isSurrogate() || one == "?") {
            out += '?';
            ++missing;
        } else {
            out += one;
        }
    }
    return missing;
}

} // namespace

QString EncodeExportText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    AppendEncoded(out, text);
    return out;
}

QString DecodeExportText(const QString &text)
{
    if (!text.contains(Open))
        return text;
    QString out = text;
    out.replace(Marker(10), QChar(10));
    out.replace(Marker(13), QChar(13));
    out.replace(Marker(44), QStringLiteral(","));
    out.replace(Marker(39), QStringLiteral("'"));
    return out;
}

QString ExportValueText(const QVariant &value, bool sqlForm, const QString &dateFormat, const QString &timeFormat)
{
    QString out;
    AppendExportValue(out, value, sqlForm, TransferFormatOrDefault(dateFormat, timeFormat));
    return out;
}

namespace {
// The formats split for writing or reading values; false with the message shown when values
// written in them would not read back the same.
bool TransferFormatOf(const QString &dateFormat, const QString &timeFormat, TTransferFormat *format, QString *message)
{
    QString why;
    if (SplitTransferFormat(dateFormat, timeFormat, format, &why))
        return true;
    if (message)
        *message = why + QStringLiteral(". So geschriebene Werte lassen sich nicht unverändert zurücklesen.");
    return false;
}
} // namespace

bool CheckTransferFormats(const QString &dateFormat, const QString &timeFormat, QString *message)
{
    TTransferFormat f;
    return TransferFormatOf(dateFormat, timeFormat, &f, message);
}

QList<TImportValue> SplitImportLine(const QString &line)
{
    QList<TImportValue> out;
    for (const QString &part : line.split(QLatin1Char(','))) {
        TImportValue v;
        if (part.size() >= 2 && part.startsWith(QLatin1Char('\'')) && part.endsWith(QLatin1Char('\''))) {
            v.text = DecodeExportText(part.mid(1, part.size() - 2));
            v.isText = true;
        } else if (part == QLatin1String("null")) {
            v.isNull = true;
        } else {
            // Numbers and the like never hold a quote: one here is a text cut short (a file cut
            // inside its last value) or a text without its opening quote.
            v.text = part;
            v.broken = part.contains(QLatin1Char('\''));
        }
        out << v;
    }
    return out;
}

bool CheckExportSelect(
    const QString &fields, const QStringList &condition, const QStringList &tableColumns, QString *message)
{
    const QSet<QString> columns = UpperSet(tableColumns);
    auto refuse = [message](const QString &what) {
        if (message)
            *message = QStringLiteral("Nicht erlaubt in Feldern oder Bedingung: ") + what;
        return false;
    };
    if (fields.trimmed() != QLatin1String("*")) {
        const QStringList names = fields.split(QLatin1Char(','));
        for (const QString &name : names) {
            const QString n = name.trimmed().toUpper();
            if (n.isEmpty() || !columns.contains(n))
                return refuse(name.trimmed().isEmpty() ? QStringLiteral("leerer Feldname") : name.trimmed());
        }
    }
    const QString text = condition.join(QLatin1Char(' '));
    const QSet<QString> &words = HarmlessWords();
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('\'')) {
            // A literal; a doubled quote stays inside it.
            int j = i + 1;
            for (;;) {
                if (j >= n)
                    return refuse(QStringLiteral("offenes Zeichenkettenliteral"));
                if (text.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && text.at(j + 1) == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && text.at(i + 1).isDigit())) {
            int j = i;
            while (j < n && (text.at(j).isDigit() || text.at(j) == QLatin1Char('.')))
                ++j;
            if (j < n && IsWordChar(text.at(j)))
                return refuse(text.mid(i, j - i + 1));
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i;
            while (j < n && IsWordChar(text.at(j)))
                ++j;
            const QString word = text.mid(i, j - i);
            const QString upper = word.toUpper();
            if (!columns.contains(upper) && !words.contains(upper))
                return refuse(word);
            i = j;
        } else if (text.mid(i, 2) == QLatin1String("--") || text.mid(i, 2) == QLatin1String("/*")) {
            return refuse(QStringLiteral("Kommentar ") + text.mid(i, 2));
        } else {
            static const QStringList twoChar = { QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                QStringLiteral("!="), QStringLiteral("||"), QStringLiteral("^=") };
            if (twoChar.contains(text.mid(i, 2))) {
                i += 2;
            } else if (QStringLiteral("=<>+-*/(),").contains(c)) {
                ++i;
            } else {
                return refuse(QString(c));
            }
        }
    }
    return true;
}

TTableTransfer::TTableTransfer(TDataModule_Hosp_Arvelo &dm)
    : m_dm(dm)
{
}

QStringList TTableTransfer::UserTables() const
{
    QStringList list;
    m_dm.QueryToStrings(list,
        QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NULL "
                       "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$RELATION_NAME"));
    return list;
}

QStringList TTableTransfer::ImportTables() const
{
    QStringList list = UserTables();
    list.removeIf(
        [](const QString &t) { return t.trimmed().compare(QLatin1String("IMPORTSTATE"), Qt::CaseInsensitive) == 0; });
    return list;
}

QStringList TTableTransfer::TableColumns(const QString &table) const
{
    QStringList list;
    m_dm.QueryToStrings(list,
        QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                       "ORDER BY RDB$FIELD_POSITION"),
        { table.trimmed().toUpper() });
    return list;
}

namespace {
bool ListHas(const QStringList &list, const QString &name)
{
    for (const QString &s : list)
        if (s.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

namespace {
const QString SettingsTable = QStringLiteral("INICONFIG");

// The rows of the settings table that are user records: section User of hospital.ini, matched
// as the settings store matches them (only a to z folded).
QString UserRecordCondition()
{
    return QStringLiteral("UPPER(CAST(AFILENAME AS VARCHAR(%1) CHARACTER SET NONE)) = 'HOSPITAL.INI' AND "
                          "UPPER(CAST(ATOPIC AS VARCHAR(%2) CHARACTER SET NONE)) = 'USER'")
        .arg(4 * DbWidth::IniFile)
        .arg(4 * DbWidth::IniSection);
}

// The same test on the values of a line; trailing blanks do not count, as in the database.
bool IsUserRecord(const QString &file, const QString &section)
{
    return SettingsNameFolded(file) == QLatin1String("HOSPITAL.INI")
        && SettingsNameFolded(section) == QLatin1String("USER");
}

// "3, 7, 12" and ", …" when there are more than those named.
QString LineList(const QList<qint64> &lines, qint64 count)
{
    QStringList l;
    for (const qint64 n : lines)
        l << QString::number(n);
    return l.join(QStringLiteral(", ")) + (count > lines.size() ? QStringLiteral(", …") : QString());
}

const int NamedLines = 10;
} // namespace

QStringList TTableTransfer::ComputedColumns(const QString &table) const
{
    QStringList list;
    m_dm.QueryToStrings(list,
        QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
                       "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = ? "
                       "AND F.RDB$COMPUTED_BLR IS NOT NULL ORDER BY RF.RDB$FIELD_POSITION"),
        { table.trimmed().toUpper() });
    return list;
}

TTransferResult TTableTransfer::Export(const QString &table, const QString &fileName, const QString &fields,
    const QStringList &condition, bool asSql, const QString &dateFormat, const QString &timeFormat)
{
    TTransferResult r;
    if (QFileInfo::exists(fileName) && Confirm
        && !Confirm(QStringLiteral("Soll die Datei ") + fileName + QStringLiteral(" überschrieben werden?"))) {
        r.message = AdminTranslate(QStringLiteral("Datei ")) + fileName
            + AdminTranslate(QStringLiteral(" wurde nicht überschrieben!"));
        return r;
    }
    if (!ListHas(UserTables(), table)) {
        r.message
            = AdminTranslate(QStringLiteral("Tabelle ")) + table + AdminTranslate(QStringLiteral(" nicht gefunden."));
        return r;
    }
    const QString tableName = table.trimmed().toUpper();
    const QStringList columns = TableColumns(tableName);
    // What the administrator typed becomes part of the select: it is checked before any file
    // is touched, and so are the formats the values are written in.
    if (!CheckExportSelect(fields, condition, columns, &r.message))
        return r;
    TTransferFormat format;
    if (!TransferFormatOf(dateFormat, timeFormat, &format, &r.message))
        return r;

    // "*" means the columns the table stores: the computed ones cannot be written back.
    QString selected = fields;
    if (fields.trimmed() == QLatin1String("*")) {
        const QStringList computed = ComputedColumns(tableName);
        QStringList stored;
        for (const QString &c : columns)
            if (!computed.contains(c))
                stored << QLatin1Char('"') + c + QLatin1Char('"');
        selected = stored.join(QLatin1Char(','));
    }
    // Without the right KU the user records of the settings table stay out of reach: the select
    // sees the table without them, whatever columns and condition were typed.
    QString source = tableName;
    if (tableName == SettingsTable && !UserRecordsAllowed) {
        r.userRecordsLeftOut
            = m_dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM INICONFIG WHERE ") + UserRecordCondition())
                  .value.toLongLong();
        source = QStringLiteral("(SELECT * FROM INICONFIG WHERE NOT (") + UserRecordCondition()
            + QStringLiteral(")) INICONFIG");
    }

    // The rows hold calls, PINs and names: written under a new name that is the user's alone and
    // renamed into place, never through a link another user put at the name.
    TFreshFile fresh;
    QString why;
    if (!fresh.Open(fileName, TFileShare::Private, &why)) {
        r.message = AdminTranslate(QStringLiteral("Datei ")) + fileName
            + AdminTranslate(QStringLiteral(" konnte nicht angelegt werden.")) + QStringLiteral("\r\n") + why;
        return r;
    }
    QFile &file = fresh.File();
    QString sql = QStringLiteral("SELECT ") + selected + QStringLiteral(" FROM ") + source;
    for (const QString &line : condition)
        sql += QLatin1Char(' ') + line + QLatin1Char(' ');

    // The select runs in a transaction of its own that is rolled back, so that nothing it
    // could cause is ever committed.
    TSqlTransaction tx(m_dm.Database());
    QSqlQuery q(m_dm.Database());
    q.setForwardOnly(true);
    if (!tx.IsActive() || !q.exec(sql)) {
        r.message = QStringLiteral("Fehler beim Auslesen der Datenbank.");
        return r;
    }
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int c = 0; c < rec.count(); ++c)
        names << rec.fieldName(c);
    const QString nameList = names.join(QLatin1Char(','));
    QByteArray bytes; // one buffer for every line: it keeps its capacity
    auto writeLine = [&file, &bytes](const QString &line) {
        bytes.truncate(0);
        const int missing = AppendCp1252(bytes, line);
        bytes += "\r\n";
        return file.write(bytes) == bytes.size() ? missing : -1;
    };
    bool ok = true;
    if (!asSql)
        ok = writeLine(nameList) >= 0;
    const QString insertHead
        = QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (") + nameList + QStringLiteral(") VALUES (");
    const int columnCount = rec.count();
    QList<qint64> inexactLines;
    qint64 byKind[3] = {};
    QString row; // one buffer for every row: it keeps its capacity
    while (ok && q.next()) {
        row.truncate(0);
        if (asSql)
            row += insertHead;
        unsigned inexact = 0;
        for (int c = 0; c < columnCount; ++c) {
            if (c > 0)
                row += QLatin1Char(',');
            inexact |= AppendExportValue(row, q.value(c), asSql, format);
        }
        if (asSql)
            row += QLatin1String(");");
        const int missing = writeLine(row);
        ok = missing >= 0;
        if (!ok)
            break;
        ++r.rows;
        if (missing > 0)
            inexact |= OutsideCp1252;
        if (inexact) {
            ++r.inexact;
            if (inexactLines.size() < NamedLines)
                inexactLines << r.rows + (asSql ? 0 : 1);
            for (int bit = 0; bit < 3; ++bit)
                if (inexact & (1u << bit))
                    ++byKind[bit];
        }
        if (r.rows % 100 == 0 && Progress)
            Progress(r.rows);
    }
    if (ok && q.lastError().isValid() && q.lastError().type() != QSqlError::NoError)
        ok = false;
    q.finish();
    tx.Rollback();
    // What was written before a failure is kept, as the message says.
    const bool committed = fresh.Commit(&why);
    if (!committed) {
        ok = false;
        r.rows = 0;
    }
    if (!ok) {
        r.message = QStringLiteral("Export abgebrochen: %1 Datensätze geschrieben.").arg(r.rows);
        if (!committed)
            r.message += QStringLiteral("\r\n") + why;
        WriteLog(NowText() + QStringLiteral(":") + r.message + QStringLiteral(" (") + fileName + QStringLiteral(")"));
        return r;
    }
    r.ok = true;
    r.message = QStringLiteral("Export beendet: %1 Datensätze geschrieben.").arg(r.rows);
    if (r.inexact > 0) {
        r.message += QStringLiteral("\r\n%1 davon stehen nicht genau so in der Datei wie in der Tabelle (Zeile %2):")
                         .arg(r.inexact)
                         .arg(LineList(inexactLines, r.inexact));
        if (byKind[2])
            r.message
                += QStringLiteral("\r\n- %1 mit Zeichen, die es in Windows-1252 nicht gibt (als \"?\" geschrieben)")
                       .arg(byKind[2]);
        if (byKind[0])
            r.message += QStringLiteral("\r\n- %1 mit Millisekunden, die das Zeitformat nicht schreibt").arg(byKind[0]);
        if (byKind[1])
            r.message += QStringLiteral("\r\n- %1 mit einem Text, der eine Zeichenfolge wie \u00AB44\u00BB enthält "
                                        "(wird als anderes Zeichen zurückgelesen)")
                             .arg(byKind[1]);
    }
    if (r.userRecordsLeftOut > 0)
        r.message += QStringLiteral("\r\nDie Benutzereinträge (Abschnitt User) wurden nicht exportiert: dafür ist das "
                                    "Recht KU nötig.");
    if (!r.Clean())
        WriteLog(NowText() + QStringLiteral(":") + fileName + QStringLiteral(": ") + r.message);
    return r;
}

namespace {
struct TColumnInfo
{
    QString name;
    QString type; // DATE, TIME, TIMESTAMP or empty
    int length = 0; // characters of the text the value is bound as
    bool computed = false;
};

// A date-time value in the form the database reads without doubt: "dd.mm.yyyy hh:nn:ss.zzz",
// the part the column type holds.
void AppendDatabaseDateTime(QString &out, const QString &type, const QDate &d, const QTime &t)
{
    if (type != QLatin1String("TIME")) {
        AppendNumber(out, d.day(), 2);
        out += QLatin1Char('.');
        AppendNumber(out, d.month(), 2);
        out += QLatin1Char('.');
        AppendNumber(out, d.year(), 4);
        if (type == QLatin1String("DATE"))
            return;
        out += QLatin1Char(' ');
    }
    AppendNumber(out, t.hour(), 2);
    out += QLatin1Char(':');
    AppendNumber(out, t.minute(), 2);
    out += QLatin1Char(':');
    AppendNumber(out, t.second(), 2);
    out += QLatin1Char('.');
    AppendNumber(out, t.msec(), 3);
}
} // namespace

TTransferResult TTableTransfer::Import(const QString &table, const QString &fileName, bool deleteFirst,
    const QString &dateFormat, const QString &timeFormat)
{
    TTransferResult r;
    if (!ListHas(ImportTables(), table)) {
        r.message = QStringLiteral("Tabelle ") + table + QStringLiteral(" nicht gefunden.");
        return r;
    }
    const QString tableName = table.trimmed().toUpper();
    TTransferFormat format;
    if (!TransferFormatOf(dateFormat, timeFormat, &format, &r.message))
        return r;
    QFile file(fileName);
    if (!QFileInfo::exists(fileName)) {
        r.message = QStringLiteral("Datei ") + fileName + QStringLiteral(" nicht gefunden.");
        return r;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        r.message
            = AdminTranslate(QStringLiteral("Datei ")) + fileName + QStringLiteral(" konnte nicht gelesen werden.");
        return r;
    }
    auto readLine = [&file](QString *line) {
        if (file.atEnd())
            return false;
        QByteArray bytes = file.readLine();
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        *line = FromCp1252(bytes);
        return true;
    };
    QString header;
    if (!readLine(&header)) {
        r.ok = true;
        r.message = QStringLiteral("0 von 0 Datensaetzen hinzugefuegt.");
        return r;
    }
    // The header and the insert are checked before anything is deleted: a file for another
    // table must not empty this one.
    QMap<QString, TColumnInfo> tableColumns;
    {
        QSqlQuery tq(m_dm.Database());
        tq.prepare(QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH, "
                                  "IIF(F.RDB$COMPUTED_BLR IS NULL, 0, 1) FROM RDB$RELATION_FIELDS RF "
                                  "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                  "WHERE RF.RDB$RELATION_NAME = ?"));
        tq.addBindValue(tableName);
        if (tq.exec())
            while (tq.next()) {
                const int t = tq.value(1).toInt();
                TColumnInfo info;
                info.name = tq.value(0).toString().trimmed().toUpper();
                info.type = t == 12 ? QStringLiteral("DATE")
                    : t == 13       ? QStringLiteral("TIME")
                    : t == 35       ? QStringLiteral("TIMESTAMP")
                                    : QString();
                // Each value travels as text no longer than its column takes: the parameter
                // buffer is sent with every row, so its size sets the import's pace.
                const int chars = tq.value(2).toInt();
                info.length = t == 14 || t == 37 || t == 40 ? (chars > 0 ? chars : 8000) : t == 261 ? 8000 : 100;
                info.computed = tq.value(3).toInt() != 0;
                tableColumns.insert(info.name, info);
            }
    }
    auto refuse = [&r, &tableName](const QString &why) {
        r.message = why + QStringLiteral(" Es wurde nichts importiert; die Tabelle ") + tableName
            + QStringLiteral(" ist unverändert.");
        return r;
    };
    QList<TColumnInfo> cols; // the columns of line 1, in its order
    QStringList skippedColumns;
    for (const QString &name : header.split(QLatin1Char(','))) {
        const QString n = name.trimmed().toUpper();
        if (n.isEmpty())
            return refuse(QStringLiteral("Zeile 1 der Datei nennt eine Spalte ohne Namen."));
        if (!tableColumns.contains(n))
            return refuse(QStringLiteral("Spalte ") + name.trimmed() + QStringLiteral(" gibt es nicht in Tabelle ")
                + tableName + QLatin1Char('.'));
        for (const TColumnInfo &c : cols)
            if (c.name == n)
                return refuse(QStringLiteral("Spalte ") + n + QStringLiteral(" steht zweimal in Zeile 1 der Datei."));
        cols << tableColumns.value(n);
        if (cols.last().computed)
            skippedColumns << n;
    }
    if (skippedColumns.size() == cols.size())
        return refuse(QStringLiteral("Zeile 1 der Datei nennt nur Spalten, die die Datenbank berechnet."));
    // Without the right KU the user records of the settings table are neither deleted nor
    // written; lines that would write one are left out.
    const bool guardUsers = tableName == SettingsTable && !UserRecordsAllowed;
    int fileColumn = -1, sectionColumn = -1;
    for (int c = 0; guardUsers && c < cols.size(); ++c) {
        if (cols.at(c).name == QLatin1String("AFILENAME"))
            fileColumn = c;
        else if (cols.at(c).name == QLatin1String("ATOPIC"))
            sectionColumn = c;
    }

    QStringList names, marks, insertNames;
    for (const TColumnInfo &c : cols) {
        names << c.name;
        if (!c.computed) {
            insertNames << c.name;
            marks << QStringLiteral("CAST(? AS VARCHAR(%1))").arg(c.length);
        }
    }
    const QString insertSql = QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (")
        + insertNames.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(','))
        + QStringLiteral(")");
    const QString insertHead = QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (")
        + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (");

    if (deleteFirst && Confirm
        && !Confirm(QStringLiteral("Sollen alle Datensätze der Tabelle ") + tableName
            + QStringLiteral(" vor dem Import gelöscht werden?"))) {
        r.message = QStringLiteral("Import abgebrochen.");
        return r;
    }

    // The SQL log of the import holds the table's data: it is its writer's, and in a group's site
    // folder the group's, who share the database itself. A link put at its name is refused and
    // the import says so.
    const QString sqlLog = QStringLiteral("Log/Import.SQL");
    QString logError;
    QFile logFile;
    if (MakePrivateFolder(QStringLiteral("Log"), &logError)) {
        const int fd = OpenForAppend(sqlLog, TFileShare::GroupWrite, &logError);
        if (fd >= 0 && !logFile.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
            ::close(fd);
    }
    const bool logOpen = logFile.isOpen();
    const QString logNote = logOpen
        ? QString()
        : QStringLiteral("\r\nDas SQL-Protokoll %1 wurde nicht geschrieben: %2").arg(sqlLog, logError);
    if (!logOpen)
        WriteLog(NowText() + QStringLiteral(":") + logNote.mid(2));

    // Emptying the table and filling it again is one transaction: the table is either the
    // file's or stays as it was. Adding to a table commits in slices (a failed row does not
    // undo the others in Firebird), so that the server's undo log stays small.
    auto tx = std::make_unique<TSqlTransaction>(m_dm.Database());
    auto q = std::make_unique<QSqlQuery>(m_dm.Database());
    if (!tx->IsActive() || !q->prepare(insertSql)) {
        r.message
            = QStringLiteral("Import fehlgeschlagen: ") + (tx->IsActive() ? q->lastError().text() : tx->ErrorText());
        refuse(r.message);
        WriteLog(NowText() + QStringLiteral(":") + r.message);
        return r;
    }
    if (deleteFirst) {
        QSqlQuery del(m_dm.Database());
        const QString sql = QStringLiteral("DELETE FROM ") + tableName
            + (guardUsers ? QStringLiteral(" WHERE NOT (") + UserRecordCondition() + QStringLiteral(")") : QString());
        if (!del.exec(sql)) {
            r.message = QStringLiteral("Fehler beim Löschen der Tabelle ") + table + QStringLiteral(": ")
                + del.lastError().text() + QStringLiteral("\r\nEs wurde nichts importiert; die Tabelle ") + tableName
                + QStringLiteral(" ist unverändert.");
            WriteLog(NowText() + QStringLiteral(":Fehler beim Löschen der Tabelle ") + table + QStringLiteral(" / ")
                + del.lastError().text());
            return r;
        }
    }

    qint64 sinceCommit = 0, savedRows = 0, savedLine = 1;
    QList<qint64> failedLines;
    QString line, text;
    QStringList shown;
    // Ends the import at a failure after slices were committed: what they added stays.
    auto stop = [&](const QString &why) {
        r.ok = false;
        r.rows = savedRows;
        r.message = QStringLiteral("Import abgebrochen: ") + why;
        if (savedRows > 0)
            r.message += QStringLiteral("\r\nGespeichert sind die Datensätze bis Zeile %1 der Datei (%2 "
                                        "hinzugefuegt); die Zeilen ab %3 sind nicht importiert.")
                             .arg(savedLine)
                             .arg(savedRows)
                             .arg(savedLine + 1);
        else
            r.message += QStringLiteral("\r\nEs wurde nichts importiert; die Tabelle ") + tableName
                + QStringLiteral(" ist unverändert.");
        WriteLog(NowText() + QStringLiteral(":") + r.message);
        r.message += logNote;
        return r;
    };
    while (readLine(&line)) {
        ++r.total;
        const qint64 lineNo = r.total + 1;
        if (r.total % 100 == 0 && Progress)
            Progress(r.total);
        const QList<TImportValue> values = SplitImportLine(line);
        if (guardUsers && fileColumn >= 0 && sectionColumn >= 0 && values.size() == cols.size()
            && IsUserRecord(values.at(fileColumn).text, values.at(sectionColumn).text)) {
            ++r.userRecordsLeftOut;
            continue;
        }
        shown.clear();
        for (const TImportValue &v : values)
            shown << (v.isNull ? QStringLiteral("null")
                    : v.isText ? Quoted(ReplaceAll(v.text, QStringLiteral("'"), QStringLiteral("''")))
                               : v.text);
        const QString insertText = insertHead + shown.join(QLatin1Char(',')) + QStringLiteral(")");
        if (logOpen)
            logFile.write(ToCp1252(insertText) + "\r\n");
        QString error;
        if (values.size() != cols.size())
            error = QStringLiteral("%1 Werte für %2 Spalten").arg(values.size()).arg(cols.size());
        int bound = 0;
        for (int c = 0; error.isEmpty() && c < values.size(); ++c) {
            const TImportValue &v = values.at(c);
            const TColumnInfo &col = cols.at(c);
            if (v.broken) {
                error = QStringLiteral("Wert ") + v.text
                    + QStringLiteral(" ist ein Text ohne schließendes Anführungszeichen (Zeile abgeschnitten?)");
                break;
            }
            if (col.computed)
                continue;
            if (v.isNull) {
                q->bindValue(bound++, QVariant(QMetaType(QMetaType::QString)));
                continue;
            }
            if (col.type.isEmpty()) {
                q->bindValue(bound++, v.text.isNull() ? QStringLiteral("") : v.text);
                continue;
            }
            // Dates and times are read with the formats they were written in, never guessed.
            QDate d;
            QTime t;
            if (!ReadDateTime(v.text, format, &d, &t)) {
                error = QStringLiteral("Wert ") + Quoted(v.text) + QStringLiteral(" passt nicht zu den Formaten ")
                    + Quoted(dateFormat) + QStringLiteral(" und ") + Quoted(timeFormat);
                break;
            }
            text.truncate(0);
            AppendDatabaseDateTime(text, col.type, d, t);
            q->bindValue(bound++, text);
        }
        if (error.isEmpty() && !q->exec())
            error = q->lastError().text();
        if (!error.isEmpty()) {
            ++r.failed;
            if (failedLines.size() < NamedLines)
                failedLines << lineNo;
            WriteLog(NowText() + QStringLiteral(":") + insertText + QStringLiteral(" / ") + error);
            continue;
        }
        ++r.rows;
        if (!deleteFirst && ++sinceCommit >= SliceRows) {
            q.reset();
            QString commitError;
            if (!tx->Commit(&commitError))
                return stop(QStringLiteral("Fehler beim Speichern: ") + commitError);
            savedRows = r.rows;
            savedLine = lineNo;
            sinceCommit = 0;
            tx = std::make_unique<TSqlTransaction>(m_dm.Database());
            q = std::make_unique<QSqlQuery>(m_dm.Database());
            if (!tx->IsActive())
                return stop(tx->ErrorText());
            if (!q->prepare(insertSql))
                return stop(q->lastError().text());
        }
    }
    if (file.error() != QFileDevice::NoError)
        return stop(QStringLiteral("Die Datei konnte nicht weiter gelesen werden: ") + file.errorString());
    q.reset();
    auto userRecordsNote = [&r] {
        return r.userRecordsLeftOut > 0
            ? QStringLiteral("\r\n%1 Benutzereinträge (Abschnitt User) wurden nicht importiert: dafür ist das Recht "
                             "KU nötig.")
                  .arg(r.userRecordsLeftOut)
            : QString();
    };
    if (deleteFirst && (r.failed > 0 || r.rows == 0)) {
        // Emptying the table for a file that does not go in whole would lose rows.
        tx->Rollback();
        r.ok = false;
        r.message = r.failed > 0
            ? QStringLiteral("%1 von %2 Zeilen konnten nicht importiert werden (Zeile %3; siehe Protokoll).")
                  .arg(r.failed)
                  .arg(r.total)
                  .arg(LineList(failedLines, r.failed))
            : QStringLiteral("Die Datei enthält keinen Datensatz, der importiert werden kann.");
        r.rows = 0;
        refuse(r.message);
        r.message += userRecordsNote();
        WriteLog(NowText() + QStringLiteral(":") + r.message);
        r.message += logNote;
        return r;
    }
    QString commitError;
    if (!tx->Commit(&commitError))
        return stop(QStringLiteral("Fehler beim Speichern: ") + commitError);
    if (deleteFirst)
        WriteLog(NowText() + QStringLiteral(":Tabelle: (") + tableName + QStringLiteral(") gelöscht"));
    r.ok = r.failed == 0;
    r.message = QStringLiteral("%1 von %2 Datensaetzen hinzugefuegt.").arg(r.rows).arg(r.total);
    WriteLog(NowText() + QStringLiteral(":") + r.message);
    if (!skippedColumns.isEmpty())
        r.message += QStringLiteral("\r\nNicht importiert, weil die Datenbank sie berechnet: ")
            + skippedColumns.join(QStringLiteral(", ")) + QLatin1Char('.');
    r.message += userRecordsNote() + logNote;
    return r;
}

QString DeleteCallsWarning(bool all, const QString &fromText, const QString &toText)
{
    return QStringLiteral("Wollen sie wirklich alle Gespräche ")
        + (all ? QStringLiteral("in der Datenbank")
               : QStringLiteral("mit der Startzeit von\r\n") + fromText + QStringLiteral(" bis ") + toText)
        + QStringLiteral(" löschen?\r\nSie sind unwiderruflich verloren, wenn sie nicht vorher gesichert \r\nwurden!");
}

bool DeleteCalls(TDataModule_Hosp_Arvelo &dm, bool all, const QDateTime &from, const QDateTime &to,
    const QString &fromText, const QString &toText, int *rows)
{
    QString sql = QStringLiteral("DELETE FROM CALLS");
    QString logged = sql;
    SqlParams params;
    if (!all) {
        sql += QStringLiteral(" WHERE TIMEANFANG BETWEEN ? AND ?");
        logged += QStringLiteral(" WHERE TIMEANFANG BETWEEN '") + fromText + QStringLiteral("' AND '") + toText
            + QStringLiteral("'");
        params << from << to;
    }
    QString error;
    int affected = 0;
    if (!dm.ExecSQL(sql, params, &error, &affected)) {
        WriteLogFile(
            QStringLiteral("aSQLError.Err"), NowText() + QStringLiteral(" ") + sql + QStringLiteral(" / ") + error);
        return false;
    }
    if (rows)
        *rows = affected;
    WriteLog(NowText() + QStringLiteral(" (") + UserName + QStringLiteral(") : ") + logged);
    return true;
}

void PreviousMonth(const QDate &today, QDate *first, QDate *last)
{
    const QDate firstOfThis(today.year(), today.month(), 1);
    *first = firstOfThis.addMonths(-1);
    *last = firstOfThis.addDays(-1);
}
