/*
 * Runs statements through Qt's SQL layer with the value conversions the QIBASE driver needs,
 * converts read values to German text and back, and tracks transactions per connection name.
 * ExecPrepared checks the placeholder count with SqlPlaceholderCount, binds through BindAll and
 * SqlBindValue, and reports failures with SqlErrorText. TSqlTransaction either begins a driver
 * transaction, which changes the connection's epoch and marks it open, or a client TFbTransaction,
 * which is registered in g_client while active. Commit, Rollback and the destructor remove that
 * registration before ending the transaction.
 */
#include "USqlBind.h"

#include "UFbStatement.h"

#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>

QVariant SqlBindValue(const QVariant &value)
{
    // An invalid QVariant stays invalid and is sent as NULL.
    if (!value.isValid())
        return QVariant();
    switch (value.metaType().id()) {
    case QMetaType::QString: {
        const QString s = value.toString();
        // QIBASE sends a null QString as NULL; where text is meant the empty text is meant.
        return s.isNull() ? QVariant(QStringLiteral("")) : value;
    }
    case QMetaType::QDateTime:
        // An invalid timestamp is replaced by a null value of the same type instead of being
        // passed on.
        return value.toDateTime().isValid() ? value : QVariant(QMetaType::fromType<QDateTime>());
    case QMetaType::QDate:
        return value.toDate().isValid() ? value : QVariant(QMetaType::fromType<QDate>());
    default:
        return value;
    }
}

void BindAll(QSqlQuery &q, const SqlParams &params)
{
    // Index i binds the i-th "?" of the prepared statement.
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, SqlBindValue(params.at(i)));
}

QString SqlErrorText(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    // The database's message is preferred, then the general text, then the driver's text.
    QString t = e.databaseText();
    if (t.isEmpty())
        t = e.text();
    if (t.isEmpty())
        t = e.driverText();
    t = t.trimmed();
    // A statement on a connection that is closed (a reconnection failed) fails without a text.
    if (t.isEmpty())
        t = q.driver() && q.driver()->isOpen() ? QStringLiteral("unbekannter Datenbankfehler")
                                               : QStringLiteral("keine Verbindung zur Datenbank");
    return t;
}

bool PrepareQuery(QSqlQuery &q, const QString &sql, QString *error)
{
    q.setForwardOnly(true);
    if (q.prepare(sql))
        return true;
    if (error)
        *error = SqlErrorText(q);
    return false;
}

int SqlPlaceholderCount(const QString &sql)
{
    int n = 0;
    const qsizetype len = sql.size();
    for (qsizetype i = 0; i < len; ++i) {
        const QChar c = sql.at(i);
        // A quoted span is skipped whole, so 'it''s ?' counts nothing. An unclosed quote runs to
        // the end of the text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote inside stays part of the literal or the name.
            for (++i; i < len; ++i)
                if (sql.at(i) == c) {
                    if (i + 1 < len && sql.at(i + 1) == c)
                        ++i;
                    else
                        break;
                }
        } else if (c == QLatin1Char('-') && i + 1 < len && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < len && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < len && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? len : end + 1;
        } else if (c == QLatin1Char('?')) {
            ++n;
        }
    }
    return n;
}

bool ExecPrepared(QSqlQuery &q, const SqlParams &params, QString *error)
{
    // QIBASE leaves placeholders without a value silently unset (an integer becomes 0).
    const int wanted = SqlPlaceholderCount(q.lastQuery());
    if (wanted != params.size()) {
        if (error)
            *error = QStringLiteral("Anzahl der Parameter passt nicht: %1 erwartet, %2 angegeben")
                         .arg(wanted)
                         .arg(params.size());
        return false;
    }
    // Ends any earlier run of the query before the new values are bound.
    q.finish();
    BindAll(q, params);
    if (q.exec())
        return true;
    if (error)
        *error = SqlErrorText(q);
    return false;
}

QString SqlValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float: {
        // Fifteen significant digits with a decimal comma, so 0.5 gives "0,5"; very large or small
        // values take exponent form.
        QString t = QString::number(value.toDouble(), 'g', 15);
        t.replace(QLatin1Char('.'), QLatin1Char(','));
        return t;
    }
    default:
        return value.toString();
    }
}

QDateTime SqlDateTime(const QString &germanText)
{
    const QString t = germanText.trimmed();
    // Formats are tried in order and the first valid one wins. The unpadded forms accept
    // single-digit day, month and time parts.
    for (const char *fmt : { "dd.MM.yyyy HH:mm:ss", "d.M.yyyy H:m:s", "dd.MM.yyyy HH:mm", "d.M.yyyy H:m" }) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(fmt));
        if (dt.isValid())
            return dt;
    }
    // A date alone becomes midnight of that day.
    const QDate d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

namespace {
// Per connection name, a counter of driver scopes begun and ended. An unseen name reads as 0.
QHash<QString, int> g_epochs;
QSet<QString> g_open;
QHash<QString, TFbTransaction *> g_client;

void markTransaction(const QString &connection, bool open)
{
    // The counter changes on both begin and end, so statements prepared before and inside a scope
    // both look stale afterwards.
    ++g_epochs[connection];
    if (open)
        g_open.insert(connection);
    else
        g_open.remove(connection);
}
} // namespace

int TSqlTransaction::Epoch(const QString &connectionName)
{
    return g_epochs.value(connectionName);
}

bool TSqlTransaction::IsOpenOn(const QString &connectionName)
{
    return g_open.contains(connectionName);
}

TFbTransaction *TSqlTransaction::ClientTransactionOn(const QString &connectionName)
{
    return g_client.value(connectionName);
}

TSqlTransaction::TSqlTransaction(const QSqlDatabase &db, TKind kind)
    : m_db(db)
{
    // On a closed connection nothing is begun or registered, and Commit later returns this text.
    if (!m_db.isOpen()) {
        m_error = QStringLiteral("no database connection");
        return;
    }
    // A client transaction touches neither the epoch nor g_open. It is listed in g_client only
    // when Begin succeeded.
    if (kind == TKind::ReadCommitted) {
        m_client = std::make_unique<TFbTransaction>();
        m_active = m_client->Begin(m_db, &m_error);
        if (m_active)
            g_client.insert(m_db.connectionName(), m_client.get());
        return;
    }
    m_active = m_db.transaction();
    if (!m_active)
        m_error = m_db.lastError().text().trimmed();
    else
        markTransaction(m_db.connectionName(), true);
}

TSqlTransaction::~TSqlTransaction()
{
    // Does nothing after a Commit, failed or not, because Commit clears m_active.
    Rollback();
}

bool TSqlTransaction::Commit(QString *error)
{
    if (!m_active) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("no open transaction");
        if (error)
            *error = m_error;
        return false;
    }
    // Cleared first, so a failed commit still ends the scope and later Rollback calls do nothing.
    m_active = false;
    if (m_client) {
        g_client.remove(m_db.connectionName());
        if (m_client->Commit(&m_error))
            return true;
        if (error)
            *error = m_error;
        return false;
    }
    // Unmarked before committing, so the epoch changes whether or not the commit succeeds.
    markTransaction(m_db.connectionName(), false);
    if (m_db.commit())
        return true;
    m_error = m_db.lastError().text().trimmed();
    m_db.rollback(); // whatever the driver kept of the failed transaction must not linger
    if (error)
        *error = m_error;
    return false;
}

void TSqlTransaction::Rollback()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_client) {
        g_client.remove(m_db.connectionName());
        m_client->Rollback();
        return;
    }
    markTransaction(m_db.connectionName(), false);
    m_db.rollback();
}
