#include "MyDBIniFil.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UDbHolders.h"
#include "UFbStatement.h"
#include "USqlBind.h"
#include "UStopSignals.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {
// Section and key names fold only the letters a to z: through character set NONE, UPPER sees the
// bytes of the text and leaves every byte of a non-ASCII letter as it is ("Jörg" is not "JÖRG").
QString Folded(const QString &text, int width)
{
    return QStringLiteral("UPPER(CAST(%1 AS VARCHAR(%2) CHARACTER SET NONE))").arg(text).arg(4 * width);
}
QString FoldedParam(int width)
{
    return Folded(QStringLiteral("CAST(? AS VARCHAR(%1))").arg(width), width);
}
// The same expression as the unique index on INICONFIG, so that the index serves every lookup.
const QString kKeyMatch = Folded(QStringLiteral("AFILENAME"), DbWidth::IniFile)
    + QStringLiteral(" || ASCII_CHAR(1) || ") + Folded(QStringLiteral("ATOPIC"), DbWidth::IniSection)
    + QStringLiteral(" || ASCII_CHAR(1) || ") + Folded(QStringLiteral("AKEY"), DbWidth::IniKey) + QStringLiteral(" = ")
    + FoldedParam(DbWidth::IniFile) + QStringLiteral(" || ASCII_CHAR(1) || ") + FoldedParam(DbWidth::IniSection)
    + QStringLiteral(" || ASCII_CHAR(1) || ") + FoldedParam(DbWidth::IniKey);
// The file name folds on both sides as in the key match, so that the lists and EraseSection see
// every row that ReadString sees (rows brought in by a table import may spell it otherwise).
const QString kFileMatch
    = Folded(QStringLiteral("AFILENAME"), DbWidth::IniFile) + QStringLiteral(" = ") + FoldedParam(DbWidth::IniFile);
const QString kSectionMatch = kFileMatch + QStringLiteral(" AND ")
    + Folded(QStringLiteral("ATOPIC"), DbWidth::IniSection) + QStringLiteral(" = ") + FoldedParam(DbWidth::IniSection);

// Conflicts with another writer that the running retrying save has met, and the last one's text.
int g_conflicts = 0;
int g_retrying = 0;
QString g_lastConflict;
// Why the last retrying save gave up, with what holds the rows.
QString g_gaveUp;

// A failed statement that a retrying save runs again is not a failure of the program.
bool NoteConflict(const QString &error)
{
    if (!IsConcurrentWriteConflict(error))
        return false;
    ++g_conflicts;
    g_lastConflict = error;
    return g_retrying > 0;
}

constexpr int MaxSaveAttempts = 20;

// The transaction of the retrying save under way on a connection: the store's statements run in
// it through the client, whose waits for rows another program holds are bounded.
QHash<QString, TFbTransaction *> g_saveTransactions;

// How long a save may wait for rows another program holds, in all its attempts together: a
// program stopped (or hanging) in the middle of its own save would otherwise keep this one
// waiting for as long as it is stopped.
int SaveWaitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QUORPBX_SETTINGS_WAIT_MS", &ok);
    return ok && ms > 0 ? ms : 10000;
}

// Watches a save from a thread of its own. On the embedded set-up a program stopped while it
// holds pages of the table keeps the save inside the engine beyond any lock timeout. Once the
// save's time is over, its statement is cancelled and the wait is named in "Log/aSQLError.Err"
// and on stderr with the programs that have the database open; when the save still does not come
// back while one of them is stopped, or after a stop signal came, the program ends (nothing of
// the save is committed).
class TSaveWatch
{
public:
    static TSaveWatch &Instance()
    {
        static TSaveWatch watch;
        return watch;
    }
    ~TSaveWatch()
    {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_quit = true;
            }
            m_wake.notify_all();
            m_thread.join();
        }
    }

    void Arm(const QSqlDatabase &db, int ms)
    {
        std::lock_guard lock(m_mutex);
        m_armed = true;
        m_cancelled = m_reported = false;
        m_attachment = FbAttachment(db);
        m_databaseName = db.databaseName();
        m_since = std::chrono::steady_clock::now();
        m_lookedAt = {};
        m_deadline = m_since + std::chrono::milliseconds(ms);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    void Disarm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = false;
    }
    // Whether the save's time ran out and its statement was cancelled.
    bool Cancelled()
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

private:
    TSaveWatch() = default;

    static void writeLine(const QString &text)
    {
        // Not through the program's log helpers: they belong to the main thread.
        WriteLogLineFromThread(QStringLiteral("Log/aSQLError.Err"), text);
    }

    void run()
    {
        using namespace std::chrono;
        std::unique_lock lock(m_mutex);
        steady_clock::time_point stopSeen {};
        while (!m_quit) {
            m_wake.wait_for(lock, milliseconds(100));
            if (m_quit || !m_armed) {
                stopSeen = {};
                continue;
            }
            const auto now = steady_clock::now();
            if (StopRequested() && stopSeen == steady_clock::time_point {})
                stopSeen = now;
            const bool stopOver = stopSeen != steady_clock::time_point {} && now - stopSeen >= seconds(2);
            if (now < m_deadline && !stopOver)
                continue;
            const qint64 waited = duration_cast<seconds>(now - m_since).count();
            if (!m_cancelled && m_attachment) {
                // Ends a wait the engine can end; the save then fails as with a lock time-out.
                FbCancelOperation(m_attachment);
                m_cancelled = true;
            }
            const QString name = m_databaseName;
            // The cancel had a second: a save still away waits for a program the engine cannot
            // get past. Who has the database open is looked at once a second from then on.
            const bool past = now >= m_deadline + seconds(1);
            const bool look = past && now - m_lookedAt >= seconds(1);
            if (look)
                m_lookedAt = now;
            const bool report = !m_reported && past;
            if (report)
                m_reported = true;
            if (!look && !stopOver)
                continue;
            lock.unlock();
            const QString holders = DatabaseHoldersNote(name);
            lock.lock();
            if (!m_armed)
                continue; // the save came back meanwhile
            if (report)
                writeLine(QStringLiteral("Einstellungen nicht gespeichert: die Datenbank antwortet seit %1 s nicht "
                                         "(Zeilen von einer anderen Verbindung gesperrt)%2")
                              .arg(waited)
                              .arg(holders));
            // A stopped program keeps the save inside the engine for as long as it is stopped:
            // the save ends with the program then, as when it is asked to stop.
            if (stopOver || HoldersNameStopped(holders)) {
                writeLine(QStringLiteral("Programm beendet, während die Einstellungen auf die Datenbank warten; "
                                         "nichts davon gespeichert%1")
                              .arg(holders));
                ::_exit(1);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_quit = false;
    bool m_armed = false;
    bool m_cancelled = false;
    bool m_reported = false;
    unsigned int m_attachment = 0;
    QString m_databaseName;
    std::chrono::steady_clock::time_point m_since, m_deadline, m_lookedAt;
};

// One statement of the store: in the save's transaction when one runs on the connection, else
// through the driver (a read, or a write inside a caller's transaction).
class TStoreStatement
{
public:
    TStoreStatement(const QString &connection, const QString &sql)
        : m_sql(sql)
        , m_tx(g_saveTransactions.value(connection))
        , m_query(QSqlDatabase::database(connection, false))
    {
    }

    bool Exec(const SqlParams &params, QString *error)
    {
        if (m_tx) {
            if (!m_statement)
                m_statement = std::make_unique<TFbStatement>(m_sql);
            return m_statement->Exec(*m_tx, params, error);
        }
        if (!m_prepared && !(m_prepared = PrepareQuery(m_query, m_sql, error)))
            return false;
        return ExecPrepared(m_query, params, error);
    }
    int RowsAffected() const { return m_statement ? m_statement->RowsAffected() : m_query.numRowsAffected(); }
    // Column 0 of every row, as text.
    QStringList FirstColumn()
    {
        QStringList list;
        if (m_statement) {
            for (const QVariantList &row : m_statement->Rows())
                list.append(row.value(0).toString());
        } else {
            while (m_query.next())
                list.append(m_query.value(0).toString());
        }
        return list;
    }

private:
    QString m_sql;
    TFbTransaction *m_tx;
    QSqlQuery m_query;
    std::unique_ptr<TFbStatement> m_statement;
    bool m_prepared = false;
};

bool IsDuplicate(const QString &error)
{
    return error.contains(QLatin1String("duplicate"), Qt::CaseInsensitive)
        || error.contains(QLatin1String("UNIQUE KEY"), Qt::CaseInsensitive);
}

QString AsciiUpper(const QString &text)
{
    QString t = text;
    for (QChar &c : t)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return t;
}
} // namespace

TMyDBIniFile::TMyDBIniFile(const QSqlDatabase &db, const QString &fileName)
    : m_connectionName(db.connectionName())
    , m_fileName(fileName)
{
}

TMyDBIniFile::~TMyDBIniFile() = default;

bool TMyDBIniFile::exec(const QString &sql, const QList<QVariant> &params, int *rowsAffected, QString *error) const
{
    TStoreStatement st(m_connectionName, sql);
    if (!st.Exec(params, error))
        return false;
    if (rowsAffected)
        *rowsAffected = st.RowsAffected();
    return true;
}

void TMyDBIniFile::logFailure(const QString &sql, const QString &error) const
{
    m_lastError = error;
    if (NoteConflict(error))
        return;
    WriteLogFile(QStringLiteral("aSQLError.Err"), sql + QStringLiteral("\r\rFehler!: ") + error);
}

QString TMyDBIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    if (!PrepareQuery(q, QStringLiteral("SELECT AVALUE FROM INICONFIG WHERE ") + kKeyMatch)
        || !ExecPrepared(q, { m_fileName, section, key }) || !q.next())
        return def;
    const QVariant v = q.value(0);
    if (v.isNull())
        return def;
    const QString s = v.toString();
    return s.isNull() ? QStringLiteral("") : s;
}

bool TMyDBIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    return SaveAll([&] { return writeOne(section, key, value); });
}

bool TMyDBIniFile::writeOne(const QString &section, const QString &key, const QString &value)
{
    const QString update = QStringLiteral("UPDATE INICONFIG SET AVALUE = ? WHERE ") + kKeyMatch;
    const SqlParams updateParams { value, m_fileName, section, key };
    int rows = 0;
    QString why;
    if (!exec(update, updateParams, &rows, &why)) {
        logFailure(update, why);
        return false;
    }
    if (rows > 0)
        return true;

    BeforeInsert(section, key);
    const QString insert
        = QStringLiteral("INSERT INTO INICONFIG (AFILENAME, ATOPIC, AKEY, AVALUE) VALUES (?, ?, ?, ?)");
    if (exec(insert, { AsciiUpper(m_fileName), section, key, value }, nullptr, &why))
        return true;
    // Another writer inserted the key since the update looked: the unique index refused the
    // second row, and the value belongs into the row that is there now.
    QString again;
    if (exec(update, updateParams, &rows, &again) && rows > 0)
        return true;
    // The row is there but began after this transaction's snapshot: a conflict like any other.
    if (IsDuplicate(why))
        why = QStringLiteral("update conflicts with concurrent update (%1)").arg(why);
    logFailure(insert, why);
    return false;
}

bool TMyDBIniFile::WriteStrings(const QString &section, const IniValues &values)
{
    if (values.isEmpty())
        return true;
    return SaveAll([&] { return writeMany(section, values); });
}

bool TMyDBIniFile::writeMany(const QString &section, const IniValues &values)
{
    // The keys already there, read once: each key then costs one statement, an update or an
    // insert. Keys are told apart as the statements compare them (only a to z fold).
    QStringList present;
    ReadSection(section, present);
    QSet<QString> existing;
    for (const QString &k : std::as_const(present))
        existing.insert(SettingsNameFolded(k));

    const QString update = QStringLiteral("UPDATE INICONFIG SET AVALUE = ? WHERE ") + kKeyMatch;
    const QString insert = QStringLiteral(
        "INSERT INTO INICONFIG (AFILENAME, ATOPIC, AKEY, AVALUE) VALUES (UPPER(CAST(? AS VARCHAR(32))), ?, ?, ?)");
    TStoreStatement upd(m_connectionName, update), ins(m_connectionName, insert);
    bool ok = true;
    QString why;
    for (const auto &kv : values) {
        const SqlParams updateParams { kv.second, m_fileName, section, kv.first };
        const QString folded = SettingsNameFolded(kv.first);
        if (existing.contains(folded)) {
            if (!upd.Exec(updateParams, &why)) {
                logFailure(update, why);
                ok = false;
                continue;
            }
            if (upd.RowsAffected() > 0)
                continue;
            // Deleted by another program since the keys were read: inserted anew below.
        }
        BeforeInsert(section, kv.first);
        if (ins.Exec({ m_fileName, section, kv.first, kv.second }, &why)) {
            existing.insert(folded);
            continue;
        }
        // As in WriteString: another writer's row came first.
        QString again;
        if (upd.Exec(updateParams, &again) && upd.RowsAffected() > 0)
            continue;
        if (IsDuplicate(why))
            why = QStringLiteral("update conflicts with concurrent update (%1)").arg(why);
        logFailure(insert, why);
        ok = false;
    }
    return ok;
}

bool TMyDBIniFile::DeleteKeys(const QString &section, const QStringList &keys)
{
    if (keys.isEmpty())
        return true;
    return SaveAll([&] { return deleteMany(section, keys); });
}

bool TMyDBIniFile::deleteMany(const QString &section, const QStringList &keys)
{
    const QString sql = QStringLiteral("DELETE FROM INICONFIG WHERE ") + kKeyMatch;
    TStoreStatement q(m_connectionName, sql);
    QString why;
    bool ok = true;
    for (const QString &key : keys) {
        if (!q.Exec({ m_fileName, section, key }, &why)) {
            logFailure(sql, why);
            ok = false;
        }
    }
    return ok;
}

bool TMyDBIniFile::DeleteKey(const QString &section, const QString &key)
{
    return SaveAll([&] {
        const QString sql = QStringLiteral("DELETE FROM INICONFIG WHERE ") + kKeyMatch;
        QString why;
        if (exec(sql, { m_fileName, section, key }, nullptr, &why))
            return true;
        logFailure(sql, why);
        return false;
    });
}

bool TMyDBIniFile::EraseSection(const QString &section)
{
    return SaveAll([&] {
        const QString sql = QStringLiteral("DELETE FROM INICONFIG WHERE ") + kSectionMatch;
        QString why;
        if (exec(sql, { m_fileName, section }, nullptr, &why))
            return true;
        logFailure(sql, why);
        return false;
    });
}

bool TMyDBIniFile::SaveAll(const std::function<bool()> &writes)
{
    const bool nested = g_retrying > 0;
    if (SaveSettingsInOneTransaction(QSqlDatabase::database(m_connectionName, false), writes))
        return true;
    if (!nested && !g_gaveUp.isEmpty())
        m_lastError = g_gaveUp;
    return false;
}

bool SaveSettingsInOneTransaction(const QSqlDatabase &db, const std::function<bool()> &save)
{
    const QString connection = db.connectionName();
    if (g_retrying > 0 || TSqlTransaction::IsOpenOn(connection) || g_saveTransactions.contains(connection))
        return save();
    const int waitMs = SaveWaitMs();
    g_gaveUp.clear();
    g_lastConflict.clear();
    QElapsedTimer waited;
    waited.start();
    TSaveWatch::Instance().Arm(db, waitMs);
    const auto disarm = qScopeGuard([] { TSaveWatch::Instance().Disarm(); });
    for (int attempt = 1;; ++attempt) {
        const int conflictsBefore = g_conflicts;
        {
            // Each wait for another program's rows lasts a second at most, so that a stop signal
            // and the end of the save's time are seen between two of them.
            TFbTransaction tr;
            if (!db.isOpen() || !tr.Begin(db, nullptr, TFbTransaction::TIsolation::Snapshot, 1))
                return save(); // no connection: the store's statements fail as they do outside a save
            g_saveTransactions.insert(connection, &tr);
            ++g_retrying;
            const bool ok = save();
            --g_retrying;
            g_saveTransactions.remove(connection);
            QString why;
            if (ok && tr.Commit(&why))
                return true;
            if (ok)
                NoteConflict(why);
        } // rolls back
        // The watch cancels a statement still waiting for another program's rows when the save's
        // time is over: that ends the save as its time does.
        const bool cancelled = TSaveWatch::Instance().Cancelled();
        if (g_conflicts == conflictsBefore && !cancelled)
            return false;
        const bool stop = StopRequested();
        const bool timeUp = cancelled || waited.elapsed() >= waitMs;
        if (attempt >= MaxSaveAttempts || stop || timeUp) {
            // Named with the programs that have the database open, stopped ones first: one of
            // them holds the rows (a stopped one keeps them until it goes on or ends).
            const QString why = stop ? QStringLiteral("Programm wird beendet")
                : timeUp             ? QStringLiteral("Zeilen seit %1 s von einer anderen Verbindung gesperrt")
                               .arg((waited.elapsed() + 500) / 1000)
                         : QStringLiteral("nach %1 Versuchen").arg(attempt);
            g_gaveUp = QStringLiteral("Einstellungen nicht gespeichert (%1)%2%3")
                           .arg(why,
                               g_lastConflict.isEmpty() ? QString() : QStringLiteral(": ") + g_lastConflict,
                               DatabaseHoldersNote(db.databaseName()));
            WriteLogFile(QStringLiteral("aSQLError.Err"), g_gaveUp);
            return false;
        }
        // Apart at random, so that two writers that met do not meet again at once.
        QThread::msleep(QRandomGenerator::global()->bounded(2, 10 + 10 * attempt));
    }
}

bool TMyDBIniFile::QueryToStrings(QStringList &list, const QString &sql, const QList<QVariant> &params) const
{
    TStoreStatement q(m_connectionName, sql);
    if (!q.Exec(params, nullptr))
        return false;
    list = q.FirstColumn();
    return true;
}

void TMyDBIniFile::ReadSections(QStringList &list) const
{
    QueryToStrings(list, QStringLiteral("SELECT DISTINCT ATOPIC FROM INICONFIG WHERE ") + kFileMatch, { m_fileName });
}

void TMyDBIniFile::ReadSection(const QString &section, QStringList &list) const
{
    QueryToStrings(list, QStringLiteral("SELECT AKEY FROM INICONFIG WHERE ") + kSectionMatch, { m_fileName, section });
}

bool IsConcurrentWriteConflict(const QString &error)
{
    for (const char *mark : { "update conflicts with concurrent update", "deadlock", "lock conflict" })
        if (error.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    return false;
}

QString SettingsNameFolded(const QString &text)
{
    QString t = AsciiUpper(text);
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    return t;
}
