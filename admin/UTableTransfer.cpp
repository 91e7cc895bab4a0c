#include "UTableTransfer.h"

#include "UAdminProgram.h"
#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"
#include "USqlBind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QChar Open(0xAB);
const QChar Close(0xBB);

QString Marker(int code)
{
    return Open + QString::number(code) + Close;
}

// The system's format letters ("mm" month in dates, "nn" minutes) in Qt's letters.
QString QtDateFormat(const QString &format)
{
    QString out = format;
    out.replace(QLatin1Char('m'), QLatin1Char('M'));
    return out;
}

QString QtTimeFormat(const QString &format)
{
    QString out = format;
    out.replace(QLatin1Char('n'), QLatin1Char('m'));
    return out;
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

void AppendTwoDigits(QString &out, int n)
{
    out += QChar(u'0' + n / 10);
    out += QChar(u'0' + n % 10);
}

// A date in Qt's letters; the usual German form written by hand, as it comes for every row.
void AppendDate(QString &out, const QDate &d, const QString &qtFormat)
{
    if (qtFormat == QLatin1String("dd.MM.yyyy") && d.year() >= 1 && d.year() <= 9999) {
        AppendTwoDigits(out, d.day());
        out += QLatin1Char('.');
        AppendTwoDigits(out, d.month());
        out += QLatin1Char('.');
        AppendTwoDigits(out, d.year() / 100);
        AppendTwoDigits(out, d.year() % 100);
    } else {
        out += d.toString(qtFormat);
    }
}

void AppendTime(QString &out, const QTime &t, const QString &qtFormat)
{
    if (qtFormat == QLatin1String("hh:mm:ss") && t.isValid()) {
        AppendTwoDigits(out, t.hour());
        out += QLatin1Char(':');
        AppendTwoDigits(out, t.minute());
        out += QLatin1Char(':');
        AppendTwoDigits(out, t.second());
    } else {
        out += t.toString(qtFormat);
    }
}

// Appends one value in the export's form; the formats are in Qt's letters already.
void AppendExportValue(QString &out, const QVariant &value, bool sqlForm, const QString &qtDate, const QString &qtTime)
{
    if (value.isNull() || !value.isValid()) {
        out += QLatin1String("null");
        return;
    }
    const int id = value.metaType().id();
    if (IsTextType(id)) {
        const QString text = value.toString();
        out += QLatin1Char('\'');
        if (!sqlForm)
            AppendEncoded(out, text);
        else if (text.contains(QLatin1Char('\'')))
            out += ReplaceAll(text, QStringLiteral("'"), QStringLiteral("''"));
        else
            out += text;
        out += QLatin1Char('\'');
        return;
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
        AppendDate(out, d, qtDate);
        out += QLatin1Char(' ');
        AppendTime(out, t, qtTime);
        out += QLatin1Char('\'');
        return;
    }
    switch (id) {
    case QMetaType::Double:
    case QMetaType::Float:
        out += QString::number(value.toDouble(), 'g', 15);
        return;
    case QMetaType::Bool:
        out += value.toBool() ? QLatin1String("True") : QLatin1String("False");
        return;
    case QMetaType::Int:
    case QMetaType::Short:
        out += QString::number(value.toInt());
        return;
    case QMetaType::LongLong:
        out += QString::number(value.toLongLong());
        return;
    default:
        out += CommaToPoint(value.toString());
    }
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
    AppendExportValue(out, value, sqlForm, QtDateFormat(dateFormat), QtTimeFormat(timeFormat));
    return out;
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
            v.text = part;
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
    // What the administrator typed becomes part of the select: it is checked before any file
    // is touched.
    if (!CheckExportSelect(fields, condition, TableColumns(tableName), &r.message))
        return r;

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        r.message = AdminTranslate(QStringLiteral("Datei ")) + fileName
            + AdminTranslate(QStringLiteral(" konnte nicht angelegt werden."));
        return r;
    }
    QString sql = QStringLiteral("SELECT ") + fields + QStringLiteral(" FROM ") + tableName;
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
    auto writeLine = [&file](const QString &line) {
        const QByteArray bytes = ToCp1252(line) + "\r\n";
        return file.write(bytes) == bytes.size();
    };
    bool ok = true;
    if (!asSql)
        ok = writeLine(nameList);
    const QString insertHead
        = QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (") + nameList + QStringLiteral(") VALUES (");
    const QString qtDate = QtDateFormat(dateFormat), qtTime = QtTimeFormat(timeFormat);
    const int columns = rec.count();
    QString row; // one buffer for every row: it keeps its capacity
    while (ok && q.next()) {
        row.truncate(0);
        if (asSql)
            row += insertHead;
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                row += QLatin1Char(',');
            AppendExportValue(row, q.value(c), asSql, qtDate, qtTime);
        }
        if (asSql)
            row += QLatin1String(");");
        ok = writeLine(row);
        if (!ok)
            break;
        ++r.rows;
        if (r.rows % 100 == 0 && Progress)
            Progress(r.rows);
    }
    if (ok && q.lastError().isValid() && q.lastError().type() != QSqlError::NoError)
        ok = false;
    q.finish();
    tx.Rollback();
    if (ok && !file.flush())
        ok = false;
    file.close();
    if (!ok) {
        r.message = QStringLiteral("Export abgebrochen: %1 Datensätze geschrieben.").arg(r.rows);
        WriteLog(NowText() + QStringLiteral(":") + r.message + QStringLiteral(" (") + fileName + QStringLiteral(")"));
        return r;
    }
    r.ok = true;
    r.message = QStringLiteral("Export beendet: %1 Datensätze geschrieben.").arg(r.rows);
    return r;
}

namespace {
struct TColumnInfo
{
    QString name;
    QString type; // DATE, TIME, TIMESTAMP or empty
    int length = 0; // characters of the text the value is bound as
};
} // namespace

TTransferResult TTableTransfer::Import(const QString &table, const QString &fileName, bool deleteFirst)
{
    TTransferResult r;
    if (!ListHas(ImportTables(), table)) {
        r.message = QStringLiteral("Tabelle ") + table + QStringLiteral(" nicht gefunden.");
        return r;
    }
    const QString tableName = table.trimmed().toUpper();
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
    // The header is checked before anything is deleted: a file for another table must not
    // empty this one.
    QMap<QString, QString> types;
    QMap<QString, int> lengths;
    {
        QSqlQuery tq(m_dm.Database());
        tq.prepare(QStringLiteral(
            "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF "
            "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = ?"));
        tq.addBindValue(tableName);
        if (tq.exec())
            while (tq.next()) {
                const int t = tq.value(1).toInt();
                const QString name = tq.value(0).toString().trimmed().toUpper();
                types.insert(name,
                    t == 12       ? QStringLiteral("DATE")
                        : t == 13 ? QStringLiteral("TIME")
                        : t == 35 ? QStringLiteral("TIMESTAMP")
                                  : QString());
                // Each value travels as text no longer than its column takes: the parameter
                // buffer is sent with every row, so its size sets the import's pace.
                const int chars = tq.value(2).toInt();
                lengths.insert(name,
                    t == 14 || t == 37 || t == 40 ? (chars > 0 ? chars : 8000)
                        : t == 261                            ? 8000
                                                              : 100);
            }
    }
    QList<TColumnInfo> cols;
    for (const QString &name : header.split(QLatin1Char(','))) {
        const QString n = name.trimmed().toUpper();
        if (!types.contains(n)) {
            r.message = QStringLiteral("Spalte ") + name.trimmed() + QStringLiteral(" gibt es nicht in Tabelle ")
                + tableName + QStringLiteral(". Es wurde nichts importiert.");
            return r;
        }
        cols << TColumnInfo { n, types.value(n), lengths.value(n) };
    }
    if (deleteFirst) {
        if (!Confirm
            || Confirm(QStringLiteral("Sollen alle Datensätze der Tabelle ") + tableName
                + QStringLiteral(" vor dem Import gelöscht werden?"))) {
            if (m_dm.RunSQL(QStringLiteral("DELETE FROM ") + tableName))
                WriteLog(NowText() + QStringLiteral(":Tabelle: (") + tableName + QStringLiteral(") gelöscht"));
            else
                WriteLog(NowText() + QStringLiteral(":Fehler beim Löschen der Tabelle ") + table);
        } else {
            r.message = QStringLiteral("Import abgebrochen.");
            return r;
        }
    }
    QStringList names, marks;
    for (const TColumnInfo &c : cols) {
        names << c.name;
        marks << QStringLiteral("CAST(? AS VARCHAR(%1))").arg(c.length);
    }
    const QString nameList = names.join(QLatin1Char(','));
    const QString insertSql = QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (") + nameList
        + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QStringLiteral(")");
    const QString insertHead
        = QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (") + nameList + QStringLiteral(") VALUES (");

    // The SQL log of the import is for the administrator only: it holds the table's data.
    const QString sqlLog = QStringLiteral("Log/Import.SQL");
    QDir().mkpath(QStringLiteral("Log"));
    {
        QFile f(sqlLog);
        if (f.open(QIODevice::Append))
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QFile logFile(sqlLog);
    const bool logOpen = logFile.open(QIODevice::Append);

    // One transaction for the whole import (a failed row does not undo the others in
    // Firebird), committed in slices so that the server's undo log stays small.
    auto tx = std::make_unique<TSqlTransaction>(m_dm.Database());
    auto q = std::make_unique<QSqlQuery>(m_dm.Database());
    if (!q->prepare(insertSql)) {
        r.message = QStringLiteral("Import fehlgeschlagen: ") + q->lastError().text();
        WriteLog(NowText() + QStringLiteral(":") + r.message);
        return r;
    }
    qint64 sinceCommit = 0;
    QString line;
    QStringList shown;
    while (readLine(&line)) {
        ++r.total;
        const QList<TImportValue> values = SplitImportLine(line);
        shown.clear();
        for (int c = 0; c < values.size(); ++c) {
            const TImportValue &v = values.at(c);
            shown << (v.isNull ? QStringLiteral("null")
                    : v.isText ? Quoted(ReplaceAll(v.text, QStringLiteral("'"), QStringLiteral("''")))
                               : v.text);
        }
        const QString insertText = insertHead + shown.join(QLatin1Char(',')) + QStringLiteral(")");
        if (logOpen)
            logFile.write(ToCp1252(insertText) + "\r\n");
        if (r.total % 100 == 0 && Progress)
            Progress(r.total);
        QString error;
        if (values.size() != cols.size()) {
            error = QStringLiteral("%1 Werte für %2 Spalten").arg(values.size()).arg(cols.size());
        } else {
            for (int c = 0; c < values.size(); ++c) {
                const TImportValue &v = values.at(c);
                QString text = v.text;
                // A date-time text goes into a DATE or TIME column by the part that column holds.
                const QString &type = cols.at(c).type;
                if (!v.isNull && type == QLatin1String("DATE"))
                    text = text.section(QLatin1Char(' '), 0, 0);
                else if (!v.isNull && type == QLatin1String("TIME") && text.contains(QLatin1Char(' ')))
                    text = text.section(QLatin1Char(' '), 1);
                q->bindValue(c,
                    v.isNull ? QVariant(QMetaType(QMetaType::QString))
                             : QVariant(text.isNull() ? QStringLiteral("") : text));
            }
            if (!q->exec())
                error = q->lastError().text();
        }
        if (error.isEmpty()) {
            ++r.rows;
            if (++sinceCommit >= 10000) {
                q.reset();
                tx->Commit();
                tx = std::make_unique<TSqlTransaction>(m_dm.Database());
                q = std::make_unique<QSqlQuery>(m_dm.Database());
                q->prepare(insertSql);
                sinceCommit = 0;
            }
        } else {
            WriteLog(NowText() + QStringLiteral(":") + insertText + QStringLiteral(" / ") + error);
        }
    }
    q.reset();
    QString commitError;
    if (!tx->Commit(&commitError)) {
        r.message = QStringLiteral("Import fehlgeschlagen: ") + commitError;
        WriteLog(NowText() + QStringLiteral(":") + r.message);
        return r;
    }
    r.ok = true;
    r.message = QStringLiteral("%1 von %2 Datensaetzen hinzugefuegt.").arg(r.rows).arg(r.total);
    WriteLog(NowText() + QStringLiteral(":") + r.message);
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
