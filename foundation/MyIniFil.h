#pragma once

#include "UIniStore.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// A file's identity, size and modification time (to the nanosecond): equal stamps mean the
// file was not replaced or written in between.
struct TFileStamp
{
    qint64 inode = -1, size = -1, mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const TFileStamp &) const = default;
    // False when the file cannot be found.
    static bool Of(const QString &path, TFileStamp &s);
};

// An INI file on disk with the Windows profile semantics our files rely on: section and key
// names case-insensitive, the first match wins, a line is split at its first "=", blanks
// around names and values are trimmed, one pair of enclosing quotes is stripped on reading,
// no escapes. A new key goes to the end of its section, a new section to the end of the
// file; the file is created on the first write. cp1252 and CR LF on disk (a file an editor
// saved as UTF-8 behind a byte-order mark stays so); every write replaces the file
// atomically. Layout files (.form) and import settings (.cfg) use it.
//
// Every change reads the file anew under an exclusive lock (flock on the file, or on its
// folder while the file does not exist) and saves it before the lock goes, so that programs
// writing one file at once lose none of each other's keys. SaveAll makes many changes one
// save: one read, one write and sync, all of them or none.
class TMyIniFile : public TCustomIniStore
{
public:
    // The name is expanded against the current working directory; the file need not exist.
    explicit TMyIniFile(const QString &fileName);
    ~TMyIniFile() override;

    QString FileName() const { return m_fileName; }

    // Values longer than 65,526 characters are cut, as the profile functions cut them.
    QString ReadString(const QString &section, const QString &key, const QString &def) const override;
    // False when a name or the value holds a line break, a section name holds "]", a key
    // starts with "[" or holds "=", or the file could not be saved.
    bool WriteString(const QString &section, const QString &key, const QString &value) override;
    bool DeleteKey(const QString &section, const QString &key) override;
    bool EraseSection(const QString &section) override;
    bool SaveAll(const std::function<bool()> &writes) override;
    // Missing file: an empty list; unreadable file: the list keeps what it held.
    void ReadSections(QStringList &list) const override;
    void ReadSection(const QString &section, QStringList &list) const override;
    // Why the last write that reached the disk failed; empty after a good one.
    QString LastError() const { return m_lastError; }

    // How long a change waits for another program's lock on the file before it fails.
    static void SetLockWaitMs(int ms);

private:
    struct Batch;
    bool load(QStringList &lines) const;
    bool save(const QStringList &lines);

    mutable bool m_utf8 = false; // the file as last read or written is UTF-8 behind a byte-order mark
    std::unique_ptr<Batch> m_batch; // the changes of the running SaveAll

    QString m_fileName;
    QString m_lastError;
    // Lines as last read or written, reused while the file's stamp is unchanged.
    using Stamp = TFileStamp;
    bool stamp(Stamp &s) const { return TFileStamp::Of(m_fileName, s); }
    mutable QStringList m_cache;
    mutable bool m_cacheValid = false;
    mutable Stamp m_cacheStamp;
    // Section -> key -> value of the cached lines, names case-folded; built at the first read.
    using Index = QHash<QString, QHash<QString, QString>>;
    const Index &index(const QStringList &lines) const;
    mutable std::shared_ptr<Index> m_index;
};
