#pragma once

#include "UIniStore.h"

#include <QList>
#include <QPair>

// An in-memory settings store for tests of code that only needs the INI interface.
// Keeps the order of sections and keys as written; case-insensitive like the real stores.
class MemIniStore : public TCustomIniStore
{
public:
    struct Row
    {
        QString section, key, value;
    };

    QString ReadString(const QString &section, const QString &key, const QString &def) const override
    {
        const int i = find(section, key);
        return i < 0 ? def : m_rows.at(i).value;
    }
    bool WriteString(const QString &section, const QString &key, const QString &value) override
    {
        const int i = find(section, key);
        if (i < 0)
            m_rows.append({section, key, value});
        else
            m_rows[i].value = value;
        return !m_failWrites;
    }
    bool DeleteKey(const QString &section, const QString &key) override
    {
        const int i = find(section, key);
        if (i >= 0)
            m_rows.removeAt(i);
        return !m_failWrites;
    }
    bool EraseSection(const QString &section) override
    {
        m_rows.removeIf([&](const Row &r) { return r.section.compare(section, Qt::CaseInsensitive) == 0; });
        return !m_failWrites;
    }
    void ReadSections(QStringList &list) const override
    {
        list.clear();
        for (const Row &r : m_rows)
            if (!list.contains(r.section, Qt::CaseInsensitive))
                list.append(r.section);
    }
    void ReadSection(const QString &section, QStringList &list) const override
    {
        list.clear();
        for (const Row &r : m_rows)
            if (r.section.compare(section, Qt::CaseInsensitive) == 0)
                list.append(r.key);
    }

    const QList<Row> &rows() const { return m_rows; }
    void setFailWrites(bool fail) { m_failWrites = fail; }

private:
    int find(const QString &section, const QString &key) const
    {
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows.at(i).section.compare(section, Qt::CaseInsensitive) == 0
                && m_rows.at(i).key.compare(key, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    QList<Row> m_rows;
    bool m_failWrites = false;
};
