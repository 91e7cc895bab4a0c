#pragma once

#include "UPersonSearch.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSqlQuery>
#include <QVariantList>

class TDataModule_Hosp_Arvelo;

// The result list of the person search: rows are fetched from the open statement as the
// view needs them (a first screen on opening, more while it scrolls), never the whole result.
class TPersonListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TPersonListModel(TDataModule_Hosp_Arvelo &dm, QObject *parent = nullptr);

    // Rows fetched at a time; the first batch is fetched when the search opens.
    static constexpr int BatchSize = 64;

    // Closes the old result and opens the search. A failure keeps the old result and is
    // reported only through the return value. Headers are passed translated.
    bool Open(const TPersonSearch &search, const QStringList &translatedHeaders, QString *error = nullptr);
    void Close();

    // The PATID of a row as text; empty for no row.
    QString PatIdAt(int row) const;
    // The column of PATID and of PIN (-1 when not shown).
    int PatIdColumn() const { return m_columns.size() - 1; }
    int PinColumn() const;
    const QStringList &Columns() const { return m_columns; }
    bool AtEnd() const { return m_atEnd; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

private:
    // Reads up to n rows into buf; sets m_atEnd at the end of the result.
    void readRows(int n, QList<QVariantList> &buf);

    TDataModule_Hosp_Arvelo &m_dm;
    QSqlQuery m_query;
    QStringList m_columns;
    QStringList m_headers;
    QList<QVariantList> m_rows;
    bool m_atEnd = true;
};
