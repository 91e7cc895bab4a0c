#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

// A file system of a few KB (a tmpfs mount; root only), for saves that meet a full disk.
// Fill() takes every free byte, so that the next write fails with "No space left on device".
// Unmounted when the fixture goes.
class SmallDisk
{
public:
    explicit SmallDisk(int kilobytes = 16)
    {
        if (::geteuid() != 0 || !m_dir.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Writes a filler file until the disk is full.
    void Fill()
    {
        QFile filler(path(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) { }
        // The last partial block may still have found room: take single bytes as well.
        while (filler.write("x", 1) == 1) { }
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
