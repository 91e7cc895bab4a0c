/*
 * Keeps settings as a flat list of rows in memory, looked up by a linear, case-insensitive scan
 * over section and key. Writes append new rows at the end, so sections and keys read back in
 * first-written order. Deleting a missing key or section still reports success.
 */
#include "UMemIniStore.h"

QString TMemIniStore::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const int i = find(section, key);
    return i < 0 ? def : m_rows.at(i).value;
}

// A key already present keeps the spelling of its first write; only its value changes.
bool TMemIniStore::WriteString(const QString &section, const QString &key, const QString &value)
{
    const int i = find(section, key);
    if (i < 0)
        m_rows.append({ section, key, value });
    else
        m_rows[i].value = value;
    return true;
}

bool TMemIniStore::DeleteKey(const QString &section, const QString &key)
{
    const int i = find(section, key);
    if (i >= 0)
        m_rows.removeAt(i);
    return true;
}

bool TMemIniStore::EraseSection(const QString &section)
{
    m_rows.removeIf([&](const Row &r) { return r.section.compare(section, Qt::CaseInsensitive) == 0; });
    return true;
}

// Each section appears once, in the spelling of its first row.
void TMemIniStore::ReadSections(QStringList &list) const
{
    list.clear();
    for (const Row &r : m_rows)
        if (!list.contains(r.section, Qt::CaseInsensitive))
            list.append(r.section);
}

void TMemIniStore::ReadSection(const QString &section, QStringList &list) const
{
    list.clear();
    for (const Row &r : m_rows)
        if (r.section.compare(section, Qt::CaseInsensitive) == 0)
            list.append(r.key);
}

int TMemIniStore::find(const QString &section, const QString &key) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).section.compare(section, Qt::CaseInsensitive) == 0
            && m_rows.at(i).key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
