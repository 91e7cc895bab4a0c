#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QSqlRecord>
#include <QVariant>

#include <vector>

class TStatResultSource;

// Integer and floating-point values (by their QMetaType id): right-aligned, numbers in a workbook.
bool IsNumberType(int metaTypeId);

// The rows of an open statistics result for the result window's grid. The result is a forward
// cursor: rows are fetched as the grid scrolls to them (canFetchMore/fetchMore), so the first
// screen shows at once whatever the size of the result. Fetched rows are kept packed (a few
// bytes a value), so a grid scrolled through a million rows stays small.
class TStatResultModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // src: an opened result before its first row; it stays the caller's.
    explicit TStatResultModel(TStatResultSource &src, QObject *parent = nullptr, int batch = 256);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Whether the cursor has delivered its last row (then rowCount() is the record count).
    bool AtEnd() const { return m_atEnd; }
    // Why the cursor stopped early; empty when it ran to its end.
    QString Error() const { return m_error; }
    // The value of a fetched cell (a null QVariant for NULL).
    QVariant Value(int row, int col) const;
    // Numbers are right-aligned in the grid and on paper.
    bool IsNumeric(int col) const;
    const QSqlRecord &Record() const { return m_record; }
    // The value as the grid shows it: German number and date forms, NULL empty.
    static QString DisplayText(const QVariant &v);

signals:
    // The cursor stopped with an error (once); the rows fetched before stay.
    void FetchFailed(const QString &error);

private:
    void append(const QVariant &v);

    TStatResultSource &m_src;
    QSqlRecord m_record;
    std::vector<QByteArray> m_chunks; // packed rows; a row never spans two chunks
    std::vector<quint64> m_rowAt; // chunk << 32 | offset of each row
    int m_batch;
    bool m_atEnd = false;
    QString m_error;
};
