#include "UStatRun.h"

#include "USqlBind.h"

#include <QRegularExpression>

TStatisticsRun::TStatisticsRun(const QSqlDatabase &db)
    : m_db(db)
{
}

TStatisticsRun::~TStatisticsRun()
{
    Close();
}

bool TStatisticsRun::StartsAsSelect(const QString &sql)
{
    QString s = sql;
    static const QRegularExpression lead(
        QStringLiteral("^(\\s+|--[^\\n]*(\\n|$)|/\\*.*?\\*/)"), QRegularExpression::DotMatchesEverythingOption);
    for (;;) {
        const QRegularExpressionMatch m = lead.match(s);
        if (!m.hasMatch() || m.capturedLength() == 0)
            break;
        s.remove(0, m.capturedLength());
    }
    static const QRegularExpression word(
        QStringLiteral("^(SELECT|WITH)\\b"), QRegularExpression::CaseInsensitiveOption);
    return word.match(s).hasMatch();
}

bool TStatisticsRun::Open(const QStringList &lines, QString *error)
{
    Close();
    m_sql = lines.join(QLatin1Char('\n'));
    auto fail = [&](const QString &text) {
        if (error)
            *error = QStringLiteral("Fehler: ") + text;
        Close();
        return false;
    };
    m_transaction = std::make_unique<TSqlTransaction>(m_db);
    if (!m_transaction->IsActive())
        return fail(m_transaction->ErrorText());
    QString why;
    if (!OpenCursor(m_query, &why))
        return fail(why);
    m_open = true;
    return true;
}

bool TStatisticsRun::OpenCursor(QSqlQuery &q, QString *error) const
{
    q = QSqlQuery(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(m_sql)) {
        if (error)
            *error = SqlErrorText(q);
        return false;
    }
    // Firebird tells the statement's type after the prepare; QIBASE counts an INSERT ..
    // RETURNING and an EXECUTE PROCEDURE with outputs as delivering rows too.
    if (!q.isSelect() || !StartsAsSelect(m_sql)) {
        if (error)
            *error = QStringLiteral("Nur Abfragen (SELECT) sind als Statistik erlaubt.");
        q = QSqlQuery();
        return false;
    }
    if (!q.exec()) {
        if (error)
            *error = SqlErrorText(q);
        return false;
    }
    return true;
}

void TStatisticsRun::Close()
{
    m_query = QSqlQuery();
    if (m_transaction) {
        m_transaction->Rollback();
        m_transaction.reset();
    }
    m_open = false;
}
