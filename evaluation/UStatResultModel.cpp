#include "UStatResultModel.h"

#include "UCfg.h"
#include "USqlBind.h"

#include <QSqlField>
#include <QSqlQuery>

TStatResultModel::TStatResultModel(QSqlQuery &q, QObject *parent, int batch)
    : QAbstractTableModel(parent)
    , m_q(q)
    , m_record(q.record())
    , m_batch(batch > 0 ? batch : 256)
{
    m_atEnd = !q.isActive();
}

int TStatResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TStatResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_record.count();
}

QString TStatResultModel::DisplayText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    if (v.metaType().id() == QMetaType::QByteArray)
        return FromCp1252(v.toByteArray());
    return SqlValueText(v);
}

bool TStatResultModel::IsNumeric(int col) const
{
    switch (m_record.field(col).metaType().id()) {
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
        return false;
    }
}

QVariant TStatResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole)
        return DisplayText(m_rows.at(index.row()).at(index.column()));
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
    return !parent.isValid() && !m_atEnd;
}

void TStatResultModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    const int cols = m_record.count();
    QList<QVariantList> batch;
    batch.reserve(m_batch);
    while (batch.size() < m_batch) {
        if (!m_q.next()) {
            m_atEnd = true;
            break;
        }
        QVariantList row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c)
            row.append(m_q.value(c));
        batch.append(std::move(row));
    }
    if (batch.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(batch.size()) - 1);
    m_rows.append(std::move(batch));
    endInsertRows();
}
