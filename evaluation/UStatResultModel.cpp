/*
 * Keeps the rows of a forward-only statistics result for a grid view, fetching them from a
 * TStatResultSource in batches as the view asks for more. fetchMore reads up to one batch of rows
 * and packs each value as a tag byte followed by its bytes into chunks of about 1 MiB. It records
 * where each row starts as the chunk index shifted left by 32 bits plus the offset in that chunk,
 * and rowCount is the number of these starts. Value decodes one cell by walking the tags of its
 * row from the first column, and data turns that cell into the grid's text and alignment. The
 * column names and types come from the source's record, read once in the constructor.
 */
#include "UStatResultModel.h"

#include "UCfg.h"
#include "UFbStatement.h"
#include "USqlBind.h"
#include "UStatExport.h"

#include <QDate>
#include <QDateTime>
#include <QSqlField>
#include <QTime>

#include <cstring>

namespace {
// How a value is packed: a tag byte, then its bytes.
enum TTag : char { Null, Int, Real, Date, Time, Stamp, Text, Bool, Bytes, Decimal };
// A new chunk is begun once the current one reaches this size less 4096 bytes. A row always goes
// whole into the chunk it starts in, so one long row can make a chunk grow past this size.
constexpr qsizetype ChunkSize = 1 << 20;

template <typename T> void Put(QByteArray &b, T v)
{
    b.append(reinterpret_cast<const char *>(&v), sizeof v);
}
// memcpy is used because packed values sit at any byte offset, with no alignment for T.
template <typename T> T Get(const char *&p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}
} // namespace

// A batch of zero or less falls back to 256 rows a fetch. The record is read once here, so the
// column names and types stay fixed for the model's life.
TStatResultModel::TStatResultModel(TStatResultSource &src, QObject *parent, int batch)
    : QAbstractTableModel(parent)
    , m_src(src)
    , m_record(src.Record())
    , m_batch(batch > 0 ? batch : 256)
{
}

int TStatResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rowAt.size());
}

int TStatResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_record.count();
}

// NULL shows as empty. Raw bytes are read as cp1252, and exact decimals are written with a decimal
// comma. Every other value goes through SqlValueText.
QString TStatResultModel::DisplayText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    if (v.metaType().id() == QMetaType::QByteArray)
        return FromCp1252(v.toByteArray());
    if (v.metaType() == QMetaType::fromType<TFbDecimal>())
        return v.value<TFbDecimal>().Text(QLatin1Char(','));
    return SqlValueText(v);
}

bool IsNumberType(int metaTypeId)
{
    switch (metaTypeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return metaTypeId == QMetaType::fromType<TFbDecimal>().id();
    }
}

bool TStatResultModel::IsNumeric(int col) const
{
    return IsNumberType(m_record.field(col).metaType().id());
}

// Appends to the last chunk, so fetchMore must have made one first. The integer kinds are widened
// to 64 bits, and a timestamp keeps its Julian day and milliseconds of the day as two 32-bit
// values. A decimal keeps its units and places. Any type not listed is kept as its string in
// UTF-8, with a 32-bit length in front.
void TStatResultModel::append(const QVariant &v)
{
    QByteArray &b = m_chunks.back();
    if (v.isNull()) {
        b.append(TTag::Null);
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::Long:
        b.append(TTag::Int);
        Put(b, qint64(v.toLongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        b.append(TTag::Real);
        Put(b, v.toDouble());
        return;
    case QMetaType::QDate:
        b.append(TTag::Date);
        Put(b, qint64(v.toDate().toJulianDay()));
        return;
    case QMetaType::QTime:
        b.append(TTag::Time);
        Put(b, qint32(v.toTime().msecsSinceStartOfDay()));
        return;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        b.append(TTag::Stamp);
        Put(b, qint32(dt.date().toJulianDay()));
        Put(b, qint32(dt.time().msecsSinceStartOfDay()));
        return;
    }
    case QMetaType::Bool:
        b.append(TTag::Bool);
        b.append(char(v.toBool()));
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        b.append(TTag::Bytes);
        Put(b, quint32(bytes.size()));
        b.append(bytes);
        return;
    }
    default: {
        if (v.metaType() == QMetaType::fromType<TFbDecimal>()) {
            const TFbDecimal d = v.value<TFbDecimal>();
            b.append(TTag::Decimal);
            Put(b, qint64(d.Units));
            Put(b, qint8(d.Places));
            return;
        }
        const QByteArray utf8 = v.toString().toUtf8();
        b.append(TTag::Text);
        Put(b, quint32(utf8.size()));
        b.append(utf8);
    }
    }
}

QVariant TStatResultModel::Value(int row, int col) const
{
    if (row < 0 || row >= int(m_rowAt.size()) || col < 0 || col >= m_record.count())
        return QVariant();
    const quint64 at = m_rowAt[size_t(row)];
    // The upper 32 bits pick the chunk and the lower 32 the offset. For example,
    // 0x0000000200001000 is chunk 2 at offset 4096.
    const char *p = m_chunks[size_t(at >> 32)].constData() + (at & 0xFFFFFFFFu);
    // Values in a row are not indexed: each earlier column is skipped by the size its tag implies,
    // so reading column c decodes the c values before it.
    for (int c = 0;; ++c) {
        const char tag = *p++;
        const bool want = c == col;
        switch (tag) {
        case TTag::Null:
            // A NULL comes back as a null QVariant of the column's type rather than an invalid
            // one.
            if (want)
                return QVariant(m_record.field(col).metaType());
            break;
        case TTag::Int: {
            const qint64 n = Get<qint64>(p);
            // The stored 64-bit integer comes back as int only when the record declares the column
            // Int; otherwise it comes back as qlonglong.
            if (want)
                return m_record.field(col).metaType().id() == QMetaType::Int ? QVariant(int(n))
                                                                             : QVariant(qlonglong(n));
            break;
        }
        case TTag::Real: {
            const double d = Get<double>(p);
            if (want)
                return d;
            break;
        }
        case TTag::Date: {
            const qint64 jd = Get<qint64>(p);
            if (want)
                return QDate::fromJulianDay(jd);
            break;
        }
        case TTag::Time: {
            const qint32 ms = Get<qint32>(p);
            if (want)
                return QTime::fromMSecsSinceStartOfDay(ms);
            break;
        }
        case TTag::Stamp: {
            const qint32 jd = Get<qint32>(p);
            const qint32 ms = Get<qint32>(p);
            if (want)
                return QDateTime(QDate::fromJulianDay(jd), QTime::fromMSecsSinceStartOfDay(ms), Qt::UTC);
            break;
        }
        case TTag::Decimal: {
            const qint64 units = Get<qint64>(p);
            const qint8 places = Get<qint8>(p);
            if (want)
                return QVariant::fromValue(TFbDecimal { units, places });
            break;
        }
        case TTag::Bool:
            if (want)
                return bool(*p);
            ++p;
            break;
        case TTag::Bytes:
        case TTag::Text: {
            const quint32 n = Get<quint32>(p);
            if (want)
                return tag == TTag::Text ? QVariant(QString::fromUtf8(p, n)) : QVariant(QByteArray(p, n));
            p += n;
            break;
        }
        default:
            return QVariant();
        }
    }
}

QVariant TStatResultModel::data(const QModelIndex &index, int role) const
{
    // Indexes past the fetched rows get no data.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return DisplayText(Value(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole)
        return int((IsNumeric(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

QVariant TStatResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_record.count() ? m_record.fieldName(section) : QString();
    return QString();
}

Qt::ItemFlags TStatResultModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool TStatResultModel::canFetchMore(const QModelIndex &parent) const
{
    // Only the top level has rows, and once the source has run out no further fetch is offered.
    return !parent.isValid() && !m_atEnd;
}

void TStatResultModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    const int cols = m_record.count();
    const int first = rowCount();
    int fetched = 0;
    // Row starts are gathered here and added to m_rowAt only between beginInsertRows and
    // endInsertRows, so the view never sees a row before it is announced.
    std::vector<quint64> rows;
    rows.reserve(size_t(m_batch));
    while (fetched < m_batch) {
        // m_atEnd stops every later fetch, so FetchFailed is emitted at most once, and only when
        // the source names an error.
        if (!m_src.Next()) {
            m_atEnd = true;
            m_error = m_src.Error();
            if (!m_error.isEmpty())
                emit FetchFailed(m_error);
            break;
        }
        if (m_chunks.empty() || m_chunks.back().size() >= ChunkSize - 4096) {
            m_chunks.emplace_back();
            m_chunks.back().reserve(ChunkSize);
        }
        // The row starts at the current end of the last chunk. For example, the first row of the
        // second chunk is stored as 1 << 32 | 0.
        rows.push_back(quint64(m_chunks.size() - 1) << 32 | quint64(m_chunks.back().size()));
        for (int c = 0; c < cols; ++c)
            append(m_src.Value(c));
        ++fetched;
    }
    // When nothing was fetched no insert is announced, since the range first to first - 1 would be
    // empty.
    if (fetched == 0)
        return;
    beginInsertRows(QModelIndex(), first, first + fetched - 1);
    m_rowAt.insert(m_rowAt.end(), rows.begin(), rows.end());
    endInsertRows();
}
