/*
 * Creates a new Firebird database by feeding a CREATE DATABASE statement and then the bundled
 * schema script to the isql-fb tool, and upgrades an existing database towards that same script in
 * place. The upgrade splits the script into statements and probes the RDB$ system tables for each
 * generator, table, view, trigger and index the script creates. The missing objects, ALTER TABLE
 * additions for missing columns and named constraints, and DROP/CREATE pairs for changed indexes
 * are gathered into one work list. That list runs in a single snapshot transaction with a bounded
 * lock wait. Generators are raised to the highest existing keys only after the commit, or at once
 * when nothing was missing.
 */
#include "UCreateDb.h"

#include "UDbHolders.h"
#include "UFbStatement.h"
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
// Stores text in error when a target is given and returns false, so a caller can end with "return
// fail(...)".
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Pipes input to isql-fb's standard input and then closes it, so the tool ends after the last
// statement. Success needs a normal exit, exit code 0 and no "Statement failed" in the output.
// Otherwise the trimmed output becomes the error. Starting may take 10 s and the run 120 s; after
// that the process is killed.
bool runIsql(const QStringList &args, const QByteArray &input, QString *error, const QString &user = QString(),
             const QString &password = QString())
{
    QProcess p;
    // Without a user the environment is left as it is, so isql relies on whatever credentials the
    // statement itself carries.
    if (!user.isEmpty()) {
        // Through the environment, so that the password never shows in the process list.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_USER"), user);
        env.insert(QStringLiteral("ISC_PASSWORD"), password);
        p.setProcessEnvironment(env);
    }
    // Merged channels put the messages from standard error into the same buffer that is searched
    // for "Statement failed" and returned as the error text.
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
    ShareFirebirdLockFiles(); // isql run as root gave them to "firebird"
    const QByteArray out = p.readAll();
    // isql reports failed statements on its output and, with -bail, by its exit code.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || out.contains("Statement failed"))
        return fail(error, QString::fromLocal8Bit(out.trimmed()));
    return true;
}

// Makes an SQL string literal, doubling each single quote: O'Neil becomes 'O''Neil'.
QString sqlQuoted(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}
} // namespace

// Reads the script from the Qt resource built into the program. The result is empty when the
// resource cannot be opened, which CreateDatabaseFile reports as an error.
QByteArray DatabaseSchemaScript()
{
    QFile f(QStringLiteral(":/quorpbx/schema/hospital.sql"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool CreateDatabaseFile(const QString &database, QString *error, const QString &user, const QString &password)
{
    QString why;
    // Both selections must succeed before isql-fb is run; the text of the first failure is
    // returned.
    if (!SelectFirebirdRuntime(&why) || !SelectFirebirdLockFolder(database, &why, true))
        return fail(error, why);
    // "srv:/data/h.fdb" has its colon at index 3 and counts as remote, while "/data/h.fdb" gives
    // -1. A remote file cannot be looked at from here, so the existence check applies only to a
    // local path.
    const bool remote = database.indexOf(QLatin1Char(':')) > 1; // "C:" style never occurs on Linux
    if (!remote && QFileInfo::exists(database))
        return fail(error, QStringLiteral("%1 exists already").arg(database));

    // The file, user and password are written into the statement itself, each quoted by sqlQuoted.
    const QByteArray create = QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n")
                                  .arg(sqlQuoted(database), sqlQuoted(user), sqlQuoted(password))
                                  .toUtf8();
    // This first run names no database on the command line, because the CREATE DATABASE statement
    // names the file.
    if (!runIsql({QStringLiteral("-q"), QStringLiteral("-bail")}, create, error))
        return false;

    // The schema is run only after the empty file was created. A missing script therefore leaves
    // that new, empty file behind with this error.
    const QByteArray schema = DatabaseSchemaScript();
    if (schema.isEmpty())
        return fail(error, QStringLiteral("the schema script is missing from the program"));
    // The script goes through a temporary file because isql reads it with -i. flush puts the bytes
    // on disk before isql opens the file, and the file lasts until this function returns, after
    // isql has finished.
    QTemporaryFile script;
    if (!script.open() || script.write(schema) != schema.size() || !script.flush())
        return fail(error, QStringLiteral("cannot write the schema script to a temporary file"));
    // The second run attaches to the new file with UTF8 as the client character set, and passes
    // the account through ISC_USER and ISC_PASSWORD.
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
    // Block comments are removed across lines first (non-greedy, the dot also matching newlines),
    // so a ";" or "SET TERM" inside a comment cannot end or switch a statement.
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    QStringList out;
    QString term = QStringLiteral(";");
    QString current;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // "SET TERM ^ ;" gives mid(8) = "^ ;", whose first word "^" becomes the terminator. The
        // matching "SET TERM ; ^" is caught here too, before the terminator test, and switches
        // back to ";". Any partly gathered text is dropped.
        if (line.startsWith(QLatin1String("SET TERM"), Qt::CaseInsensitive)) {
            term = line.mid(8).trimmed().section(QLatin1Char(' '), 0, 0);
            current.clear();
            continue;
        }
        // The raw line is kept with its indentation, so procedure and trigger bodies stay as
        // written. The terminator test below uses the trimmed line.
        current += raw + QLatin1Char('\n');
        // Only a line that ends with the current terminator closes a statement. Text after a
        // terminator in the middle of a line stays in the same statement.
        if (line.endsWith(term)) {
            QString st = current.trimmed();
            // The terminator is chopped off. Statements that are empty afterwards, such as a lone
            // ";", are not returned.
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
    // Tracking the bracket depth keeps "NUMERIC(15,2)" and "PRIMARY KEY (A, B)" whole. "ID
    // INTEGER, S NUMERIC(15,2), CONSTRAINT PK PRIMARY KEY (ID)" gives three parts. simplified
    // folds line breaks and runs of blanks into single spaces, which the later section(' ') calls
    // rely on.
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

// Runs a parameterised probe and sets found to whether at least one row came back. It returns
// false only when the query itself fails, leaving found untouched then.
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

namespace {
// What a script index statement defines.
struct IndexDef
{
    QString table;
    // The names are upper-cased so they compare directly with the names read from the system
    // tables.
    QStringList columns; // empty for an index computed by an expression
    bool unique = false;
    bool descending = false;
};

// "CREATE UNIQUE INDEX I1 ON PIN (PATID, NAME)" gives unique, table PIN and columns PATID, NAME.
// An index made with COMPUTED BY has no bracket directly after the table name, so the optional
// group stays empty and so do the columns.
IndexDef scriptIndex(const QString &statement)
{
    static const QRegularExpression re(
        QStringLiteral("^CREATE\\s+(UNIQUE\\s+)?(DESCENDING\\s+)?INDEX\\s+\\w+\\s+ON\\s+(\\w+)\\s*(\\(([^)]*)\\))?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(statement);
    IndexDef d;
    d.unique = !m.captured(1).isEmpty();
    d.descending = !m.captured(2).isEmpty();
    d.table = m.captured(3).toUpper();
    if (!m.captured(4).isEmpty())
        for (const QString &c : m.captured(5).split(QLatin1Char(',')))
            d.columns << c.trimmed().toUpper();
    return d;
}

// The definition of an index of the database; false with error when it could not be read.
bool databaseIndex(const QSqlDatabase &db, const QString &name, IndexDef *d, bool *ofConstraint, QString *error)
{
    QSqlQuery q(db);
    // Reads the owning table, the unique flag, the index type (1 meaning descending) and the
    // number of constraints that use the index. The fourth value decides whether the index may be
    // dropped.
    q.prepare(QStringLiteral(
        "SELECT TRIM(i.RDB$RELATION_NAME), COALESCE(i.RDB$UNIQUE_FLAG, 0), COALESCE(i.RDB$INDEX_TYPE, 0), "
        "(SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS c WHERE c.RDB$INDEX_NAME = i.RDB$INDEX_NAME) "
        "FROM RDB$INDICES i WHERE i.RDB$INDEX_NAME = ?"));
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return fail(error, q.lastError().text());
    d->table = q.value(0).toString().trimmed();
    d->unique = q.value(1).toInt() == 1;
    d->descending = q.value(2).toInt() == 1;
    *ofConstraint = q.value(3).toInt() > 0;
    // finish releases the first result set before the same query object is prepared again.
    q.finish();
    // The segments are read in field-position order, so the list compares with the script's column
    // order and not only its contents.
    q.prepare(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = ? "
                             "ORDER BY RDB$FIELD_POSITION"));
    q.addBindValue(name);
    if (!q.exec())
        return fail(error, q.lastError().text());
    d->columns.clear();
    while (q.next())
        d->columns << q.value(0).toString().trimmed();
    return true;
}

// Gives, for example, "UNIQUE (PATID, NAME)" or "(CALLID)". The table is not part of the text.
QString indexText(const IndexDef &d)
{
    return QStringLiteral("%1%2(%3)")
        .arg(d.unique ? QStringLiteral("UNIQUE ") : QString(), d.descending ? QStringLiteral("DESCENDING ") : QString(),
            d.columns.join(QStringLiteral(", ")));
}

// The values that occur more than once in the columns (at most 20 of them, with their counts).
bool duplicates(const QSqlDatabase &db, const IndexDef &d, QStringList *found, QString *error)
{
    // Rows with a NULL in any of the columns are left out of the count. Each group's values are
    // cast to VARCHAR(100) and joined with ", ", giving entries such as "\"12, Meier\" (3-mal)".
    QStringList notNull, shown;
    for (const QString &c : d.columns) {
        notNull << c + QStringLiteral(" IS NOT NULL");
        shown << QStringLiteral("COALESCE(CAST(%1 AS VARCHAR(100)), '')").arg(c);
    }
    QSqlQuery q(db);
    const QString sql = QStringLiteral("SELECT FIRST 20 %1, COUNT(*) FROM %2 WHERE %3 GROUP BY %4 HAVING COUNT(*) > 1 "
                                       "ORDER BY 1")
                            .arg(shown.join(QStringLiteral(" || ', ' || ")), d.table,
                                notNull.join(QStringLiteral(" AND ")), d.columns.join(QStringLiteral(", ")));
    if (!q.exec(sql))
        return fail(error, q.lastError().text());
    found->clear();
    while (q.next())
        *found << QStringLiteral("\"%1\" (%2-mal)").arg(q.value(0).toString(), q.value(1).toString());
    return true;
}

// Each generator and the key it hands out.
struct GeneratorKey
{
    // The three names are put into the SQL text as they stand.
    const char *generator, *table, *column;
};
constexpr GeneratorKey GeneratorKeys[] = {
    { "G_PATID", "PIN", "PATID" },
    { "G_CALLID", "CALLS", "CALLID" },
    { "G_EVENTID", "KASSENBUCH", "EVENTID" },
    { "G_BELEGNUMMER", "KASSENBUCH", "BELEGNUMMER" },
};

// Raises each generator to the highest key it serves, so that the next key it hands out is new.
bool raiseGenerators(const QSqlDatabase &db, QStringList *changes, QString *error)
{
    // GEN_ID(g, 0) reads the generator without moving it. An empty table (MAX is NULL) or a
    // maximum at or below the current value leaves the generator alone, so it is never lowered.
    // With current 500 and highest 730, GEN_ID(g, 230) yields 730, and the next key handed out is
    // 731.
    for (const GeneratorKey &g : GeneratorKeys) {
        QSqlQuery q(db);
        const QString sql = QStringLiteral("SELECT GEN_ID(%1, 0), (SELECT MAX(%2) FROM %3) FROM RDB$DATABASE")
                                .arg(QLatin1String(g.generator), QLatin1String(g.column), QLatin1String(g.table));
        if (!q.exec(sql) || !q.next())
            return fail(error, QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
        const qint64 current = q.value(0).toLongLong();
        if (q.value(1).isNull() || q.value(1).toLongLong() <= current)
            continue;
        const qint64 highest = q.value(1).toLongLong();
        // The first result set is released before the query object runs the raising select.
        q.finish();
        // GEN_ID takes effect at once, whatever the transaction does afterwards; the row must be
        // fetched, since the engine works out a select's columns only then.
        if (!q.exec(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE")
                    .arg(QLatin1String(g.generator))
                    .arg(highest - current))
            || !q.next() || q.value(0).toLongLong() < highest)
            return fail(error, QStringLiteral("%1: %2").arg(QLatin1String(g.generator), q.lastError().text()));
        changes->append(QStringLiteral("Generator %1 von %2 auf %3 gesetzt (höchster Schlüssel %4.%5)")
                            .arg(QLatin1String(g.generator))
                            .arg(current)
                            .arg(highest)
                            .arg(QLatin1String(g.table), QLatin1String(g.column)));
    }
    return true;
}
} // namespace

// left is appended after changes, so a caller of this form gets one list.
bool UpgradeDatabase(const QSqlDatabase &db, QStringList *changes, QString *error)
{
    QStringList left;
    const bool ok = UpgradeDatabase(db, changes, &left, error);
    *changes += left;
    return ok;
}

bool UpgradeDatabase(const QSqlDatabase &db, QStringList *changes, QStringList *left, QString *error,
    const std::function<void()> &beforeCommit)
{
    // Both lists are cleared first, so contents left over from an earlier call never mix in.
    changes->clear();
    left->clear();
    const QString relation
        = QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ? AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    // Tables every build of this system had.
    QStringList missing;
    // Every table is checked and all missing names are collected, so the refusal names each of
    // them. The refusal comes before anything is changed.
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
    // The name is upper-cased below, and simplified turns "UNIQUE   INDEX" into "UNIQUE INDEX", so
    // each kind compares with one fixed spelling.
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
        // Each kind is probed in the system table that lists it. Views share RDB$RELATIONS with
        // tables, so the probe that skips system relations serves both. The last branch covers the
        // three index kinds.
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
        // The whole script statement is queued, and its text goes into changes. A table created
        // this way needs no check of its columns.
        if (!found) {
            work << st;
            changes->append(label.arg(name));
            continue;
        }
        if (kind.endsWith(QLatin1String("INDEX"))) {
            // An index of an earlier definition is made anew as the script defines it.
            const IndexDef want = scriptIndex(st);
            if (want.columns.isEmpty())
                continue; // computed by an expression: not compared
            IndexDef have;
            bool ofConstraint = false;
            if (!databaseIndex(db, name, &have, &ofConstraint, error))
                return false;
            // An identical table, column order, uniqueness and order means nothing to do.
            if (have.table == want.table && have.columns == want.columns && have.unique == want.unique
                && have.descending == want.descending)
                continue;
            // An index that belongs to a constraint is left as it is, and left gets both
            // definitions.
            if (ofConstraint) {
                left->append(QStringLiteral("Index %1 bleibt %2, da er zu einer Bedingung gehört (aktuell: %3)")
                                 .arg(name, indexText(have), indexText(want)));
                continue;
            }
            // The rows are checked before an index is made unique. Duplicates would make the
            // CREATE fail inside the transaction and roll back everything, so the index is left
            // and its duplicate values are reported.
            if (want.unique) {
                QStringList dup;
                if (!duplicates(db, want, &dup, error))
                    return false;
                if (!dup.isEmpty()) {
                    left->append(QStringLiteral("Index %1 bleibt %2 und wird nicht %3, da %4.%5 doppelte Werte "
                                                "hat: %6")
                                     .arg(name, indexText(have), indexText(want), want.table,
                                         want.columns.join(QStringLiteral(", ")), dup.join(QStringLiteral(", "))));
                    continue;
                }
            }
            // The DROP and the CREATE are queued together, in this order, within the same
            // transaction.
            work << QStringLiteral("DROP INDEX %1").arg(name) << st;
            changes->append(
                QStringLiteral("Index %1 von %2 auf %3 geändert").arg(name, indexText(have), indexText(want)));
            continue;
        }
        // Generators, views and triggers that exist are not compared further.
        if (kind != QLatin1String("TABLE"))
            continue;
        // A table of an earlier build: the columns and named constraints it lacks.
        const qsizetype open = st.indexOf(QLatin1Char('('));
        const qsizetype close = st.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            continue;
        for (const QString &part : tableParts(st.mid(open + 1, close - open - 1))) {
            // The first word is either a column name or a keyword. For "CONSTRAINT FK_X FOREIGN
            // KEY ..." the second word gives cname FK_X.
            const QString first = part.section(QLatin1Char(' '), 0, 0).toUpper();
            if (first == QLatin1String("CONSTRAINT")) {
                const QString cname = part.section(QLatin1Char(' '), 1, 1).toUpper();
                // Constraint names are looked up across the whole database, not per table.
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
            // A missing column is added with its part exactly as the script has it, for example
            // "ALTER TABLE PIN ADD EMAIL VARCHAR(80)".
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
    // With nothing to add no transaction is opened, but the generators are still checked.
    if (work.isEmpty())
        return raiseGenerators(db, changes, error);

    // All of it or nothing. A table another program has written in a transaction still open is
    // waited for a bounded time (QUORPBX_UPGRADE_WAIT_MS), not for as long as that program runs.
    bool ok = false;
    const int waitMs = qEnvironmentVariableIntValue("QUORPBX_UPGRADE_WAIT_MS", &ok);
    // The milliseconds are rounded up to whole seconds, so 2500 gives 3. A value that is unset,
    // unparsable, zero or negative gives 10 s.
    const int waitSeconds = ok && waitMs > 0 ? (waitMs + 999) / 1000 : 10;
    // Every failure after the work list was built clears both lists, because nothing was applied.
    // Messages that contain lock time-out, in use, lock conflict or deadlock get an explanation,
    // the wait in seconds and DatabaseHoldersNote for this database. what is the first line of the
    // failing statement, or empty.
    auto failed = [&](const QString &what, const QString &why) {
        changes->clear();
        left->clear();
        const bool inUse = why.contains(QLatin1String("lock time-out"), Qt::CaseInsensitive)
            || why.contains(QLatin1String("in use"), Qt::CaseInsensitive)
            || why.contains(QLatin1String("lock conflict"), Qt::CaseInsensitive)
            || why.contains(QLatin1String("deadlock"), Qt::CaseInsensitive);
        if (!inUse)
            return fail(error, what.isEmpty() ? why : QStringLiteral("%1: %2").arg(what, why));
        return fail(error,
            QStringLiteral("Die Datenbank wird von einem anderen Programm benutzt (eine offene Transaktion hält die "
                           "Tabellen nach %1 s noch); nichts wurde geändert. Beenden Sie die Programme und starten "
                           "Sie die Umstellung erneut. %2%3")
                .arg(waitSeconds)
                .arg(what.isEmpty() ? why : QStringLiteral("%1: %2").arg(what, why),
                    DatabaseHoldersNote(db.databaseName())));
    };
    // The snapshot transaction waits at most waitSeconds for locks. A failure to begin also goes
    // through failed.
    TFbTransaction tx;
    QString why;
    if (!tx.Begin(db, &why, TFbTransaction::TIsolation::Snapshot, waitSeconds))
        return failed(QString(), why);
    // The statements run in work order, which follows the script's order.
    for (const QString &st : std::as_const(work)) {
        TFbStatement statement(st);
        if (!statement.Exec(tx, {}, &why)) {
            // The statement is released and the transaction rolled back before the error is
            // returned, so none of the work remains.
            statement.Drop();
            tx.Rollback();
            return failed(st.section(QLatin1Char('\n'), 0, 0), why);
        }
    }
    // The hook runs after every statement succeeded and before Commit is called.
    if (beforeCommit)
        beforeCommit();
    if (!tx.Commit(&why))
        return failed(QString(), why);
    // After the commit: a generator just made is there to be raised.
    return raiseGenerators(db, changes, error);
}
