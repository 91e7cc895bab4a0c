#include "UCreateDb.h"

#include "UFirebirdEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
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
    if (!SelectFirebirdRuntime(&why) || !SelectFirebirdLockFolder(database, &why, true))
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

namespace {
// The statements of the schema script, comments removed, in order; those between SET TERM
// lines end with "^".
QStringList schemaStatements()
{
    QString text = QString::fromUtf8(DatabaseSchemaScript());
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    QStringList out;
    QString term = QStringLiteral(";");
    QString current;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("SET TERM"), Qt::CaseInsensitive)) {
            term = line.mid(8).trimmed().section(QLatin1Char(' '), 0, 0);
            current.clear();
            continue;
        }
        current += raw + QLatin1Char('\n');
        if (line.endsWith(term)) {
            QString st = current.trimmed();
            st.chop(term.size());
            if (!st.trimmed().isEmpty())
                out << st.trimmed();
            current.clear();
        }
    }
    return out;
}

// The parts of a CREATE TABLE's list, split at the commas outside brackets.
QStringList tableParts(const QString &list)
{
    QStringList parts;
    int depth = 0;
    QString cur;
    for (const QChar c : list) {
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            parts << cur.simplified();
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.simplified().isEmpty())
        parts << cur.simplified();
    return parts;
}

bool exists(const QSqlDatabase &db, const QString &sql, const QStringList &params, bool *found, QString *error)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QString &p : params)
        q.addBindValue(p);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    *found = q.next();
    return true;
}
} // namespace

bool UpgradeDatabase(const QSqlDatabase &db, QStringList *changes, QString *error)
{
    changes->clear();
    const QString relation
        = QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ? AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    // Tables every build of this system had.
    QStringList missing;
    for (const char *t : { "PIN", "CALLS", "KASSENBUCH", "BUCHUNGEN", "TARIF", "NST", "GLOBALLOCKS", "INICONFIG" }) {
        bool found = false;
        if (!exists(db, relation, { QLatin1String(t) }, &found, error))
            return false;
        if (!found)
            missing << QLatin1String(t);
    }
    if (!missing.isEmpty())
        return fail(error, QStringLiteral("Die Datenbank ist keine quorPBX-Datenbank (es fehlen die Tabellen %1); "
                                          "sie wird nicht verändert.")
                               .arg(missing.join(QStringLiteral(", "))));

    // What the script makes and the database lacks, with the statement that adds it.
    QStringList work;
    static const QRegularExpression createRe(
        QStringLiteral("^CREATE\\s+(GENERATOR|SEQUENCE|TABLE|UNIQUE\\s+INDEX|DESCENDING\\s+INDEX|INDEX|VIEW|TRIGGER)"
                       "\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &st : schemaStatements()) {
        const QRegularExpressionMatch m = createRe.match(st);
        if (!m.hasMatch())
            continue; // data and commits: the rows of the database stay as they are
        const QString kind = m.captured(1).toUpper().simplified();
        const QString name = m.captured(2).toUpper();
        QString probe;
        QString label;
        if (kind == QLatin1String("GENERATOR") || kind == QLatin1String("SEQUENCE")) {
            probe = QStringLiteral("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?");
            label = QStringLiteral("Generator %1 angelegt");
        } else if (kind == QLatin1String("TABLE") || kind == QLatin1String("VIEW")) {
            probe = relation;
            label = kind == QLatin1String("TABLE") ? QStringLiteral("Tabelle %1 angelegt") : QStringLiteral("Sicht %1 angelegt");
        } else if (kind == QLatin1String("TRIGGER")) {
            probe = QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?");
            label = QStringLiteral("Trigger %1 angelegt");
        } else {
            probe = QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?");
            label = QStringLiteral("Index %1 angelegt");
        }
        bool found = false;
        if (!exists(db, probe, { name }, &found, error))
            return false;
        if (!found) {
            work << st;
            changes->append(label.arg(name));
            continue;
        }
        if (kind != QLatin1String("TABLE"))
            continue;
        // A table of an earlier build: the columns and named constraints it lacks.
        const qsizetype open = st.indexOf(QLatin1Char('('));
        const qsizetype close = st.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            continue;
        for (const QString &part : tableParts(st.mid(open + 1, close - open - 1))) {
            const QString first = part.section(QLatin1Char(' '), 0, 0).toUpper();
            if (first == QLatin1String("CONSTRAINT")) {
                const QString cname = part.section(QLatin1Char(' '), 1, 1).toUpper();
                if (!exists(db, QStringLiteral("SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = ?"),
                        { cname }, &found, error))
                    return false;
                if (!found) {
                    work << QStringLiteral("ALTER TABLE %1 ADD %2").arg(name, part);
                    changes->append(QStringLiteral("Bedingung %1 an Tabelle %2 angelegt").arg(cname, name));
                }
                continue;
            }
            if (first == QLatin1String("PRIMARY") || first == QLatin1String("UNIQUE") || first == QLatin1String("CHECK")
                || first == QLatin1String("FOREIGN"))
                continue; // unnamed: not told apart from an existing one
            if (!exists(db,
                    QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?"),
                    { name, first }, &found, error))
                return false;
            if (!found) {
                work << QStringLiteral("ALTER TABLE %1 ADD %2").arg(name, part);
                changes->append(QStringLiteral("Spalte %1.%2 angelegt").arg(name, first));
            }
        }
    }
    if (work.isEmpty())
        return true;

    // All of it or nothing.
    QSqlDatabase conn = db;
    if (!conn.transaction())
        return fail(error, conn.lastError().text());
    for (const QString &st : std::as_const(work)) {
        QSqlQuery q(conn);
        if (!q.exec(st)) {
            const QString why = q.lastError().text();
            q.finish();
            conn.rollback();
            changes->clear();
            return fail(error, QStringLiteral("%1: %2").arg(st.section(QLatin1Char('\n'), 0, 0), why));
        }
    }
    if (!conn.commit()) {
        const QString why = conn.lastError().text();
        conn.rollback();
        changes->clear();
        return fail(error, why);
    }
    return true;
}
