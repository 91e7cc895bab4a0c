#include "UStatXlsx.h"

#include "UFbStatement.h"
#include "USafePath.h"
#include "USqlBind.h"
#include "UStatExport.h"
#include "UStatResultModel.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

lxw_datetime ToLxw(const QDateTime &dt)
{
    return lxw_datetime { dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(),
        dt.time().second() + dt.time().msec() / 1000.0 };
}

// About as many characters as the number takes on the sheet, without formatting it.
int NumberWidth(double n)
{
    const double a = std::abs(n);
    int digits = 1;
    for (double p = 10; p <= a && digits < 16; p *= 10)
        ++digits;
    return digits + (n < 0 ? 1 : 0) + (a != std::floor(a) ? 3 : 0);
}

// A number a sheet holds as it is: a double keeps 15 significant digits.
constexpr int SheetDigits = 15;

bool IsHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// Whether text holds _xHHHH_ at i, which a reader of the sheet turns into one character.
bool EscapeLike(const QString &text, qsizetype i)
{
    if (i + 7 > text.size() || text.at(i) != QLatin1Char('_') || text.at(i + 1) != QLatin1Char('x')
        || text.at(i + 6) != QLatin1Char('_'))
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!IsHex(text.at(k)))
            return false;
    return true;
}

// A character the sheet's XML may not hold (NUL and other control characters but TAB, line
// feed and carriage return; U+FFFE, U+FFFF; half a surrogate pair).
bool XmlInvalid(const QString &text, qsizetype i)
{
    const char16_t u = text.at(i).unicode();
    if (u < 0x20)
        return u != 0x09 && u != 0x0A && u != 0x0D;
    if (u == 0xFFFE || u == 0xFFFF)
        return true;
    if (QChar::isHighSurrogate(u))
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (QChar::isLowSurrogate(u))
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

QString Grouped(qint64 n)
{
    QString s = QString::number(n);
    for (qsizetype i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char('.'));
    return s;
}

} // namespace

QString XlsxCellText(const QString &text)
{
    // Most texts need nothing: they go through without a copy.
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype first = 0;
    while (first < text.size() && p[first] >= 0x20 && p[first] != u'_' && p[first] < 0xD800)
        ++first;
    if (first == text.size())
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (XmlInvalid(text, i))
            out += QStringLiteral("_x") + QString::number(text.at(i).unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'))
                + QLatin1Char('_');
        else if (EscapeLike(text, i))
            out += QStringLiteral("_x005F_"); // the underscore itself, so the rest stays text
        else
            out += text.at(i);
    }
    return out;
}

// The rows are written to the sheet by a thread of their own while the caller reads the next ones
// (and writes its CSV): the workbook costs more per value than reading it. Rows travel in batches
// through a short queue, so memory stays flat however long the result is.
struct TStatXlsxWriter::Impl
{
    static constexpr int BatchRows = 2048;
    static constexpr int QueuedBatches = 4;

    struct Batch
    {
        lxw_row_t firstRow = 0;
        int rows = 0;
        QList<QVariant> values; // rows x columns
    };

    QTemporaryDir tmp;
    QByteArray tmpDir;
    // The workbook is made in the private folder above and only then moved beside its target:
    // the library would write through a link at the target's name.
    QString target;
    QString made;
    lxw_workbook *wb = nullptr;
    lxw_worksheet *ws = nullptr;
    lxw_format *bold = nullptr, *dateFmt = nullptr, *stampFmt = nullptr, *timeFmt = nullptr;
    QList<int> widths;
    QStringList names; // the columns' names
    int columns = 0;
    lxw_row_t row = 0;

    // Filled by the caller, written by the sheet's thread.
    Batch filling;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Batch> queue;
    bool noMoreRows = false;
    std::thread sheetThread;

    // Texts cut to the cell's size; written by the sheet's thread, read after it ended.
    int cut = 0;
    QStringList firstCut;

    void seen(int col, qsizetype len) { widths[col] = qMax(widths[col], int(qMin<qsizetype>(len, 80))); }

    void start()
    {
        filling.values.reserve(BatchRows * columns);
        sheetThread = std::thread([this] { writeQueued(); });
    }

    void add(const std::function<QVariant(int col)> &valueAt)
    {
        if (filling.rows == 0)
            filling.firstRow = row;
        for (int c = 0; c < columns; ++c)
            filling.values.append(valueAt(c));
        if (++filling.rows == BatchRows)
            hand();
    }

    void hand()
    {
        if (filling.rows == 0)
            return;
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return queue.size() < QueuedBatches; });
        queue.push_back(std::move(filling));
        changed.notify_all();
        guard.unlock();
        filling = Batch();
        filling.values.reserve(BatchRows * columns);
    }

    // Hands the last rows over and waits until the sheet holds all of them.
    void finish()
    {
        if (!sheetThread.joinable())
            return;
        hand();
        {
            std::lock_guard<std::mutex> guard(lock);
            noMoreRows = true;
            changed.notify_all();
        }
        sheetThread.join();
    }

    void writeQueued()
    {
        for (;;) {
            Batch b;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [this] { return !queue.empty() || noMoreRows; });
                if (queue.empty())
                    return;
                b = std::move(queue.front());
                queue.pop_front();
                changed.notify_all();
            }
            for (int r = 0; r < b.rows; ++r)
                writeRow(b.firstRow + lxw_row_t(r), b.values.constData() + qsizetype(r) * columns);
        }
    }

    void writeRow(lxw_row_t at, const QVariant *values);
    // A text cell: cut to the cell's size (counted), escaped for the sheet.
    void writeText(lxw_row_t at, int c, QString text);
};

TStatXlsxWriter::TStatXlsxWriter(int maxRows)
    : d(std::make_unique<Impl>())
    , m_maxRows(qBound(1, maxRows, int(MaxRows)))
{
}

TStatXlsxWriter::~TStatXlsxWriter()
{
    d->finish();
    if (d->wb)
        workbook_close(d->wb);
}

bool TStatXlsxWriter::Open(const QString &fileName, const QStringList &names, QString *error)
{
    d->names = names;
    d->columns = int(names.size());
    d->tmpDir = QDir::toNativeSeparators(d->tmp.path()).toLocal8Bit();
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = const_cast<char *>(d->tmpDir.constData());
    d->target = fileName;
    d->made = d->tmp.path() + QStringLiteral("/book.xlsx");
    const QByteArray path = QFile::encodeName(d->made);
    d->wb = d->tmp.isValid() ? workbook_new_opt(path.constData(), &options) : nullptr;
    if (!d->wb) {
        if (error)
            *error = QStringLiteral("Fehler: Die Datei %1 kann nicht angelegt werden.").arg(fileName);
        return false;
    }
    d->ws = workbook_add_worksheet(d->wb, "Statistik");
    d->bold = workbook_add_format(d->wb);
    format_set_bold(d->bold);
    d->dateFmt = workbook_add_format(d->wb);
    format_set_num_format(d->dateFmt, "dd.mm.yyyy");
    d->stampFmt = workbook_add_format(d->wb);
    format_set_num_format(d->stampFmt, "dd.mm.yyyy hh:mm:ss");
    d->timeFmt = workbook_add_format(d->wb);
    format_set_num_format(d->timeFmt, "hh:mm:ss");
    d->widths = QList<int>(names.size(), 0);
    for (int c = 0; c < names.size(); ++c) {
        worksheet_write_string(d->ws, 0, lxw_col_t(c), XlsxCellText(names.at(c)).toUtf8().constData(), d->bold);
        d->seen(c, names.at(c).size());
    }
    d->start();
    return true;
}

void TStatXlsxWriter::AddRow(const std::function<QVariant(int col)> &valueAt)
{
    if (!d->ws)
        return;
    if (d->row + 1 >= lxw_row_t(m_maxRows)) {
        ++m_leftOut;
        return;
    }
    ++d->row;
    ++m_added;
    d->add(valueAt);
}

void TStatXlsxWriter::Impl::writeRow(lxw_row_t at, const QVariant *values)
{
    for (int c = 0; c < columns; ++c) {
        const QVariant &v = values[c];
        const lxw_col_t col = lxw_col_t(c);
        if (v.isNull())
            continue;
        // A number with more significant digits than a double keeps goes in as its text.
        const bool decimal = v.metaType() == QMetaType::fromType<TFbDecimal>();
        const bool integer = v.metaType().id() == QMetaType::LongLong || v.metaType().id() == QMetaType::ULongLong;
        if ((decimal && v.value<TFbDecimal>().SignificantDigits() > SheetDigits)
            || (integer && TFbDecimal { v.toLongLong(), 0 }.SignificantDigits() > SheetDigits)) {
            writeText(at, c, ExportValueText(v));
            continue;
        }
        if (IsNumberType(v.metaType().id())) {
            const double n = v.toDouble();
            worksheet_write_number(ws, at, col, n, nullptr);
            seen(c, decimal ? int(ExportValueText(v).size()) : NumberWidth(n));
            continue;
        }
        // The sheet's dates begin on 1 January 1900: earlier ones go in as their text.
        const bool date = v.metaType().id() == QMetaType::QDate || v.metaType().id() == QMetaType::QDateTime;
        if (date && (v.metaType().id() == QMetaType::QDate ? v.toDate() : v.toDateTime().date()) < QDate(1900, 1, 1)) {
            writeText(at, c, ExportValueText(v));
            continue;
        }
        switch (v.metaType().id()) {
        case QMetaType::QDate: {
            lxw_datetime dt = ToLxw(QDateTime(v.toDate(), QTime(0, 0)));
            worksheet_write_datetime(ws, at, col, &dt, dateFmt);
            seen(c, 10);
            break;
        }
        case QMetaType::QDateTime: {
            lxw_datetime dt = ToLxw(v.toDateTime());
            worksheet_write_datetime(ws, at, col, &dt, stampFmt);
            seen(c, 19);
            break;
        }
        case QMetaType::QTime: {
            lxw_datetime dt = ToLxw(QDateTime(QDate(1899, 12, 31), v.toTime()));
            dt.year = 0; // a time of day without a date
            dt.month = 0;
            dt.day = 0;
            worksheet_write_datetime(ws, at, col, &dt, timeFmt);
            seen(c, 8);
            break;
        }
        default:
            writeText(at, c, SqlValueText(v));
        }
    }
}

void TStatXlsxWriter::Impl::writeText(lxw_row_t at, int c, QString text)
{
    if (text.size() > MaxCellText) {
        qsizetype keep = MaxCellText;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        if (++cut <= 5)
            firstCut.append(QStringLiteral("%1/%2").arg(at).arg(names.at(c)));
    }
    worksheet_write_string(ws, at, lxw_col_t(c), XlsxCellText(text).toUtf8().constData(), nullptr);
    seen(c, text.size());
}

bool TStatXlsxWriter::Close(QString *error)
{
    if (!d->wb)
        return false;
    d->finish();
    m_cut = d->cut;
    m_firstCut = d->firstCut;
    for (int c = 0; c < d->columns; ++c)
        worksheet_set_column(d->ws, lxw_col_t(c), lxw_col_t(c), d->widths.at(c) + 2, nullptr);
    const lxw_error err = workbook_close(d->wb);
    d->wb = nullptr;
    d->ws = nullptr;
    if (err != LXW_NO_ERROR) {
        if (error)
            *error = QStringLiteral("Fehler: ") + QString::fromUtf8(lxw_strerror(err));
        return false;
    }
    QFile made(d->made);
    TFreshFile book;
    QString why;
    if (!made.open(QIODevice::ReadOnly)) {
        why = made.errorString();
    } else if (book.Open(d->target, TFileShare::Private, &why)) {
        char buf[64 * 1024];
        for (qint64 n; (n = made.read(buf, sizeof buf)) > 0;)
            if (book.File().write(buf, n) != n)
                break;
        if (made.error() == QFileDevice::NoError && book.Commit(&why))
            return true;
        if (why.isEmpty())
            why = made.errorString();
    }
    if (error)
        *error = QStringLiteral("Fehler: ") + why;
    return false;
}

QString TStatXlsxWriter::Shortfall() const
{
    QStringList parts;
    if (m_leftOut > 0)
        parts.append(QStringLiteral("Die Arbeitsmappe enthält nur die ersten %1 von %2 Zeilen; ein Tabellenblatt "
                                    "fasst nicht mehr. Die übrigen %3 Zeilen fehlen dort.")
                         .arg(Grouped(m_added))
                         .arg(Grouped(m_added + m_leftOut))
                         .arg(Grouped(m_leftOut)));
    if (m_cut > 0)
        parts.append(QStringLiteral("%1 Texte sind länger als die %2 Zeichen, die eine Zelle fasst, und wurden "
                                    "gekürzt (Zeile/Spalte: %3%4).")
                         .arg(m_cut)
                         .arg(Grouped(MaxCellText))
                         .arg(m_firstCut.join(QStringLiteral(", ")))
                         .arg(m_cut > m_firstCut.size() ? QStringLiteral(", ...") : QString()));
    return parts.join(QLatin1Char('\n'));
}

TStatXlsxTee::TStatXlsxTee(TStatResultSource &src, TStatXlsxWriter &book)
    : m_src(src)
    , m_book(book)
    , m_columns(int(src.FieldNames().size()))
{
}

bool TStatXlsxTee::Next()
{
    if (!m_src.Next())
        return false;
    m_row.resize(m_columns);
    for (int c = 0; c < m_columns; ++c)
        m_row[c] = m_src.Value(c);
    m_book.AddRow([this](int c) { return m_row.at(c); });
    return true;
}

bool ExportXlsx(TStatResultSource &src, const QString &fileName, QString *error, QString *shortfall)
{
    TStatXlsxWriter w;
    if (!w.Open(fileName, src.FieldNames(), error))
        return false;
    while (src.Next())
        w.AddRow([&](int c) { return src.Value(c); });
    if (!src.Error().isEmpty()) {
        if (error)
            *error = QStringLiteral("Fehler: ") + src.Error();
        return false;
    }
    const bool closed = w.Close(error);
    if (shortfall)
        *shortfall = w.Shortfall();
    return closed;
}
