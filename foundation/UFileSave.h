#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>

// The operating-system calls a file save goes through. The real calls by default; tests
// install a double that fails one step the way a full or failing disk does.
class TFileSaveOps
{
public:
    virtual ~TFileSaveOps() = default;
    // As open(2) of the new file, write(2), fsync(2), close(2) and rename(2): -1 with errno
    // set on failure.
    virtual int Create(const char *path, int flags, unsigned mode);
    virtual long Write(int fd, const char *data, std::size_t size);
    virtual int Sync(int fd);
    virtual int Close(int fd);
    virtual int Rename(const char *from, const char *to);
};

// Installs ops for every later save (not owned; nullptr: the real calls).
void SetFileSaveOps(TFileSaveOps *ops);

// Replaces the content of the file at path by bytes so that any failure leaves the old file
// as it was. The bytes go to a new file beside the target, are written completely and synced,
// and only then renamed over it. A symbolic link keeps pointing at its target, which is the
// file replaced; the new file takes the old one's permission bits and, as far as the process
// may, its owner and group (a new file gets the usual mode under the umask). A file whose
// write permission is off is read-only and not replaced. On failure *reason says why, in
// German with the system's own words for the cause.
bool SaveBytesToFile(const QString &path, const QByteArray &bytes, QString *reason = nullptr);

// Makes a new file beside target under a fresh hidden name ("/.<name>.<random>.tmp") through
// create, which opens the name given with O_CREAT | O_EXCL; a name taken meanwhile is tried
// again with another. The descriptor, or -1 with errno set; *tempName is the name tried last.
int CreateBeside(const QString &target, const std::function<int(const char *)> &create, QByteArray *tempName);
