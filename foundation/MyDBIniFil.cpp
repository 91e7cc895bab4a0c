#include "MyDBIniFil.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "USqlBind.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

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
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    if (!PrepareQuery(q, sql, error) || !ExecPrepared(q, params, error))
        return false;
    if (rowsAffected)
        *rowsAffected = q.numRowsAffected();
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

    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const QString update = QStringLiteral("UPDATE INICONFIG SET AVALUE = ? WHERE ") + kKeyMatch;
    const QString insert = QStringLiteral(
        "INSERT INTO INICONFIG (AFILENAME, ATOPIC, AKEY, AVALUE) VALUES (UPPER(CAST(? AS VARCHAR(32))), ?, ?, ?)");
    QSqlQuery upd(db), ins(db);
    bool updPrepared = false, insPrepared = false;
    auto prepared = [](QSqlQuery &q, bool &done, const QString &sql, QString *why) {
        return done || (done = PrepareQuery(q, sql, why));
    };
    bool ok = true;
    QString why;
    for (const auto &kv : values) {
        const SqlParams updateParams { kv.second, m_fileName, section, kv.first };
        const QString folded = SettingsNameFolded(kv.first);
        if (existing.contains(folded)) {
            if (!prepared(upd, updPrepared, update, &why) || !ExecPrepared(upd, updateParams, &why)) {
                logFailure(update, why);
                ok = false;
                continue;
            }
            if (upd.numRowsAffected() > 0)
                continue;
            // Deleted by another program since the keys were read: inserted anew below.
        }
        BeforeInsert(section, kv.first);
        if (!prepared(ins, insPrepared, insert, &why)) {
            logFailure(insert, why);
            return false;
        }
        if (ExecPrepared(ins, { m_fileName, section, kv.first, kv.second }, &why)) {
            existing.insert(folded);
            continue;
        }
        // As in WriteString: another writer's row came first.
        QString again;
        if (prepared(upd, updPrepared, update, &again) && ExecPrepared(upd, updateParams, &again)
            && upd.numRowsAffected() > 0)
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
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    QString why;
    if (!PrepareQuery(q, sql, &why)) {
        logFailure(sql, why);
        return false;
    }
    bool ok = true;
    for (const QString &key : keys) {
        if (!ExecPrepared(q, { m_fileName, section, key }, &why)) {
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
    return SaveSettingsInOneTransaction(QSqlDatabase::database(m_connectionName, false), writes);
}

bool SaveSettingsInOneTransaction(const QSqlDatabase &db, const std::function<bool()> &save)
{
    if (g_retrying > 0 || TSqlTransaction::IsOpenOn(db.connectionName()))
        return save();
    for (int attempt = 1;; ++attempt) {
        const int conflictsBefore = g_conflicts;
        {
            TSqlTransaction tr(db);
            if (!tr.IsActive())
                return save(); // a transaction of the driver's that the caller began, or no connection
            ++g_retrying;
            const bool ok = save();
            --g_retrying;
            QString why;
            if (ok && tr.Commit(&why))
                return true;
            if (ok)
                NoteConflict(why);
        } // rolls back
        if (g_conflicts == conflictsBefore)
            return false;
        if (attempt >= MaxSaveAttempts) {
            WriteLogFile(QStringLiteral("aSQLError.Err"),
                QStringLiteral("Einstellungen nach %1 Versuchen nicht gespeichert\r\rFehler!: ").arg(attempt)
                    + g_lastConflict);
            return false;
        }
        // Apart at random, so that two writers that met do not meet again at once.
        QThread::msleep(QRandomGenerator::global()->bounded(2, 10 + 10 * attempt));
    }
}

bool TMyDBIniFile::QueryToStrings(QStringList &list, const QString &sql, const QList<QVariant> &params) const
{
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    if (!PrepareQuery(q, sql) || !ExecPrepared(q, params))
        return false;
    list.clear();
    while (q.next())
        list.append(q.value(0).toString());
    return true;
}

void TMyDBIniFile::ReadSections(QStringList &list) const
{
    QueryToStrings(list,
        QStringLiteral("SELECT DISTINCT ATOPIC FROM INICONFIG WHERE ") + kFileMatch,
        { m_fileName });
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
