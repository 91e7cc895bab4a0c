#include "UCreateDb.h"

#include "UFirebirdEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

namespace {
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool runIsql(const QStringList &args, const QByteArray &input, QString *error, const QString &user = QString(),
             const QString &password = QString())
{
    QProcess p;
    if (!user.isEmpty()) {
        // Through the environment, so that the password never shows in the process list.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_USER"), user);
        env.insert(QStringLiteral("ISC_PASSWORD"), password);
        p.setProcessEnvironment(env);
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("isql-fb"), args);
    if (!p.waitForStarted(10000))
        return fail(error, QStringLiteral("isql-fb could not be started: %1").arg(p.errorString()));
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        return fail(error, QStringLiteral("isql-fb did not finish"));
    }
    const QByteArray out = p.readAll();
    // isql reports failed statements on its output and, with -bail, by its exit code.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || out.contains("Statement failed"))
        return fail(error, QString::fromLocal8Bit(out.trimmed()));
    return true;
}

QString sqlQuoted(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}
} // namespace

QByteArray DatabaseSchemaScript()
{
    QFile f(QStringLiteral(":/quorpbx/schema/hospital.sql"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool CreateDatabaseFile(const QString &database, QString *error, const QString &user, const QString &password)
{
    QString why;
    if (!SelectFirebirdRuntime(&why))
        return fail(error, why);
    const bool remote = database.indexOf(QLatin1Char(':')) > 1; // "C:" style never occurs on Linux
    if (!remote && QFileInfo::exists(database))
        return fail(error, QStringLiteral("%1 exists already").arg(database));

    const QByteArray create = QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n")
                                  .arg(sqlQuoted(database), sqlQuoted(user), sqlQuoted(password))
                                  .toUtf8();
    if (!runIsql({QStringLiteral("-q"), QStringLiteral("-bail")}, create, error))
        return false;

    const QByteArray schema = DatabaseSchemaScript();
    if (schema.isEmpty())
        return fail(error, QStringLiteral("the schema script is missing from the program"));
    QTemporaryFile script;
    if (!script.open() || script.write(schema) != schema.size() || !script.flush())
        return fail(error, QStringLiteral("cannot write the schema script to a temporary file"));
    return runIsql({QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                    QStringLiteral("-i"), script.fileName(), database},
                   QByteArray(), error, user, password);
}
