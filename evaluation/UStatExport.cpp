#include "UStatExport.h"

#include "UCfg.h"
#include "USqlBind.h"

#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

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

QString TextOf(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QByteArray)
        return FromCp1252(v.toByteArray());
    return SqlValueText(v);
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

class TLineWriter
{
public:
    TLineWriter(QIODevice &out, QString *error)
        : m_out(out)
        , m_error(error)
    {
    }
    bool Write(const QStringList &fields, QChar sep)
    {
        const QByteArray bytes = ToCp1252(fields.join(sep) + QStringLiteral("\r\n"));
        if (m_out.write(bytes) != bytes.size()) {
            if (m_error)
                *m_error = QStringLiteral("Fehler: ") + m_out.errorString();
            return false;
        }
        return true;
    }

private:
    QIODevice &m_out;
    QString *m_error;
};

template <typename FieldFn>
bool WriteRows(TStatResultSource &src, QIODevice &out, QChar sep, QChar quote, const TExportProgress &progress,
    QString *error, FieldFn field)
{
    TLineWriter w(out, error);
    QStringList names = src.FieldNames();
    for (QString &n : names)
        n = Guard(n, sep, quote);
    if (!w.Write(names, sep))
        return false;
    const int cols = names.size();
    QStringList fields;
    int rows = 0;
    while (src.Next()) {
        fields.clear();
        for (int c = 0; c < cols; ++c) {
            const QVariant v = src.Value(c);
            fields.append(v.isNull() ? QStringLiteral("null") : field(v));
        }
        if (!w.Write(fields, sep))
            return false;
        if (++rows % 100 == 0 && progress)
            progress(rows);
    }
    return true;
}

QString Scrub(const QVariant &v)
{
    QString s = TextOf(v);
    s.remove(QLatin1Char('\''));
    s.replace(QLatin1Char(','), QLatin1Char(' '));
    return s;
}

} // namespace

bool ExportToTextFile(
    TStatResultSource &src, QIODevice &out, TExportKind kind, const TExportProgress &progress, QString *error)
{
    const QChar sep = ExportSeparator(kind);
    const bool excel = kind == TExportKind::ExcelCsv;
    const QChar quote = excel ? QLatin1Char('"') : QLatin1Char('\'');
    return WriteRows(src, out, sep, quote, progress, error, [&](const QVariant &v) {
        if (ClassOf(v) == TFieldClass::Other)
            return Guard(TextOf(v), sep, quote);
        QString s = Scrub(v);
        if (excel)
            s.remove(QLatin1Char('\r'));
        return Enclose(s, quote);
    });
}

bool ExportExcelCsv(TStatResultSource &src, QIODevice &out, const TExportProgress &progress, QString *error)
{
    const QChar sep = QLatin1Char(';');
    const QChar quote = QLatin1Char('"');
    return WriteRows(src, out, sep, quote, progress, error, [&](const QVariant &v) {
        const TFieldClass c = ClassOf(v);
        if (c == TFieldClass::Other)
            return Guard(TextOf(v), sep, quote);
        QString s = Scrub(v);
        if (c == TFieldClass::Date)
            return Enclose(s, quote);
        s.remove(QLatin1Char('\r'));
        if (s.startsWith(QLatin1Char('0')))
            return QStringLiteral("=") + Enclose(s, quote);
        return Enclose(s, quote);
    });
}
