/*
 * Shows a person search result as a table without loading it whole. Open runs the prepared search
 * first and swaps it in under a model reset only once it has succeeded, then reads the first
 * batch. The view then calls canFetchMore and fetchMore while it scrolls, and each call reads one
 * more batch through readRows. readRows sets m_atEnd and finishes the statement when the result
 * runs out, which stops further fetching; Close does the same at once and empties the rows.
 */
#include "UPersonListModel.h"

#include "UDB_Arvelo.h"

TPersonListModel::TPersonListModel(TDataModule_Hosp_Arvelo &dm, QObject *parent)
    : QAbstractTableModel(parent)
    , m_dm(dm)
{
}

bool TPersonListModel::Open(const TPersonSearch &search, const QStringList &translatedHeaders, QString *error)
{
    if (!search.ok) {
        if (error)
            *error = QStringLiteral("no search");
        return false;
    }
    QSqlQuery q;
    // The new statement is prepared and executed before the reset begins, so a failure leaves the
    // old statement, rows and view as they were.
    if (!m_dm.Prepare(q, search.sql, error) || !ExecPrepared(q, search.params, error))
        return false;

    beginResetModel();
    // The old statement is finished before it is replaced, so its open result is released.
    m_query.finish();
    m_query = std::move(q);
    // The column list depends on whether the search's headers contain "pin"; without it PinColumn
    // returns -1.
    m_columns = PersonSearchColumns(search.headers.contains(QStringLiteral("pin")));
    m_headers = translatedHeaders;
    m_rows.clear();
    m_atEnd = false;
    // A result shorter than BatchSize sets m_atEnd already here, so canFetchMore is false from the
    // start.
    readRows(BatchSize, m_rows);
    endResetModel();
    return true;
}

void TPersonListModel::Close()
{
    beginResetModel();
    m_query.finish();
    m_query = QSqlQuery();
    m_rows.clear();
    // With m_atEnd set, canFetchMore reports nothing more, so the view never reads from the empty
    // statement.
    m_atEnd = true;
    endResetModel();
}

void TPersonListModel::readRows(int n, QList<QVariantList> &buf)
{
    // Each row gets exactly one value per entry of m_columns, read by position, so the select must
    // deliver its columns in that order.
    const int cols = int(m_columns.size());
    for (int i = 0; i < n; ++i) {
        if (!m_query.next()) {
            m_atEnd = true;
            // The select's transaction ends with its query.
            m_query.finish();
            return;
        }
        QVariantList row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c)
            row << m_query.value(c);
        buf.append(row);
    }
}

QString TPersonListModel::PatIdAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return QString();
    return SqlValueText(m_rows[row].value(PatIdColumn()));
}

int TPersonListModel::PinColumn() const
{
    return int(m_columns.indexOf(QStringLiteral("PIN")));
}

int TPersonListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TPersonListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TPersonListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return SqlValueText(m_rows[index.row()].value(index.column()));
    // The third and fourth columns are right-aligned, as the list always showed them.
    if (role == Qt::TextAlignmentRole && (index.column() == 2 || index.column() == 3))
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant TPersonListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    // Missing translations fall back to the column name: with five columns and four headers,
    // section 4 shows the raw name.
    return m_headers.value(section, m_columns[section]);
}

bool TPersonListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void TPersonListModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    QList<QVariantList> more;
    readRows(BatchSize, more);
    // An empty batch means readRows hit the end at once; no insertion is signalled, because a
    // range whose last row lies before its first is not a valid insertion.
    if (more.isEmpty())
        return;
    // Rows are read before beginInsertRows so the range is known: with 64 rows held and 30 read,
    // rows 64 to 93 are inserted.
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + more.size() - 1));
    m_rows.append(more);
    endInsertRows();
}
