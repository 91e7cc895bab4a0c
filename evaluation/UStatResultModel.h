#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSqlRecord>
#include <QVariant>

class QSqlQuery;

// The rows of an open statistics result for the result window's grid. The result is a forward
// cursor: rows are fetched as the grid scrolls to them (canFetchMore/fetchMore), so the first
// screen shows at once whatever the size of the result.
class TStatResultModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // q: an executed query positioned before its first row; it stays the caller's.
    explicit TStatResultModel(QSqlQuery &q, QObject *parent = nullptr, int batch = 256);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Whether the cursor has delivered its last row (then rowCount() is the record count).
    bool AtEnd() const { return m_atEnd; }
    // The raw value of a fetched cell (a null QVariant for NULL).
    QVariant Value(int row, int col) const { return m_rows.at(row).at(col); }
    // Numbers are right-aligned in the grid and on paper.
    bool IsNumeric(int col) const;
    // The value as the grid shows it: German number and date forms, NULL empty.
    static QString DisplayText(const QVariant &v);

private:
    QSqlQuery &m_q;
    QSqlRecord m_record;
    QList<QVariantList> m_rows;
    int m_batch;
    bool m_atEnd = false;
};
