#pragma once

#include "UMemIniStore.h"

// The in-memory settings store for tests of code that only needs the INI interface; its
// writes can be made to report failure (the values change all the same).
class MemIniStore : public TMemIniStore
{
public:
    bool WriteString(const QString &section, const QString &key, const QString &value) override
    {
        TMemIniStore::WriteString(section, key, value);
        return !m_failWrites;
    }
    bool DeleteKey(const QString &section, const QString &key) override
    {
        TMemIniStore::DeleteKey(section, key);
        return !m_failWrites;
    }
    bool EraseSection(const QString &section) override
    {
        TMemIniStore::EraseSection(section);
        return !m_failWrites;
    }

    void setFailWrites(bool fail) { m_failWrites = fail; }

private:
    bool m_failWrites = false;
};
