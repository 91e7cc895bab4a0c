#pragma once

#include <QFile>
#include <QTemporaryDir>

// A program that makes several databases gives them all one Firebird lock folder of its own, as
// ctest gives each test: the engine reads the folder once per process, and the programs this one
// starts inherit it. A FIREBIRD_LOCK already set is kept. Made before the first database and
// kept until the engine is shut down.
class OneLockFolder
{
public:
    OneLockFolder()
    {
        if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK") && m_dir.isValid())
            qputenv("FIREBIRD_LOCK", QFile::encodeName(m_dir.path()));
    }

private:
    QTemporaryDir m_dir;
};
