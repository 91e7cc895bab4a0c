#include "UFirebirdEnv.h"

#include "UFileSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ibase.h>
#include <unistd.h>

#ifndef QUORPBX_SYSTEM_FIREBIRD_DIR
#define QUORPBX_SYSTEM_FIREBIRD_DIR "/usr/lib/x86_64-linux-gnu/firebird/3.0"
#endif

namespace {
QString g_root;

QByteArray ownConfig()
{
    QFile f(QStringLiteral(":/quorpbx/firebird/firebird.conf"));
    if (f.open(QIODevice::ReadOnly))
        return f.readAll();
    return QByteArrayLiteral("ServerMode = Classic\n");
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}
} // namespace

QString FirebirdRootDir()
{
    return g_root;
}

bool SelectFirebirdRuntime(QString *error)
{
    if (!qEnvironmentVariableIsEmpty("FIREBIRD")) {
        g_root = qEnvironmentVariable("FIREBIRD");
        return true;
    }
    const QString sys = QStringLiteral(QUORPBX_SYSTEM_FIREBIRD_DIR);
    if (!QFileInfo(sys).isDir())
        return fail(error, QStringLiteral("Firebird is not installed (%1 is missing)").arg(sys));

    // One root per user: every process of that user that opens a file embedded must share
    // the lock folder, or they would not see each other's locks.
    const QString root = QDir::tempPath() + QStringLiteral("/quorpbx-firebird-%1").arg(getuid());
    const QString lock = root + QStringLiteral("/lock");
    if (!QDir().mkpath(lock))
        return fail(error, QStringLiteral("cannot create %1").arg(lock));

    const QDir sysDir(sys);
    for (const QFileInfo &fi : sysDir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (fi.fileName() == QLatin1String("firebird.conf"))
            continue;
        const QString link = root + QLatin1Char('/') + fi.fileName();
        if (!QFileInfo(link).exists() && !QFileInfo(link).isSymLink())
            QFile::link(fi.absoluteFilePath(), link); // a concurrent creator may win; that is fine
    }

    const QString conf = root + QStringLiteral("/firebird.conf");
    const QByteArray want = ownConfig();
    QFile cur(conf);
    if (!cur.open(QIODevice::ReadOnly) || cur.readAll() != want) {
        cur.close();
        QString reason;
        if (!SaveBytesToFile(conf, want, &reason))
            return fail(error, QStringLiteral("cannot write %1: %2").arg(conf, reason));
    }
    qputenv("FIREBIRD", QFile::encodeName(root));
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lock));
    else if (!QDir().mkpath(qEnvironmentVariable("FIREBIRD_LOCK"))) // a folder of its own, given by the caller
        return fail(error, QStringLiteral("cannot create %1").arg(qEnvironmentVariable("FIREBIRD_LOCK")));
    g_root = root;
    return true;
}

void ShutdownFirebirdClient()
{
    fb_shutdown(5000, fb_shutrsn_app_stopped);
}
