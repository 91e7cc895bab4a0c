#include "UStatRun.h"

#include "UFbStatement.h"
#include "UStatSqlText.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Statement types the client tells after a prepare (isc_info_sql_stmt_*).
constexpr int StmtSelect = 1;
constexpr int StmtSelectForUpdate = 12;

// The statement's own words: comments blanked out, literals (also q'{...}') and quoted
// identifiers replaced.
QString CodeOnly(const QString &sql)
{
    return SqlCodeOnly(sql);
}

} // namespace

TStatisticsRun::TStatisticsRun(const QSqlDatabase &db)
    : m_db(db)
    , m_cursor(std::make_unique<TFbCursor>())
{
}

TStatisticsRun::~TStatisticsRun()
{
    Close();
}

bool TStatisticsRun::StartsAsSelect(const QString &sql)
{
    static const QRegularExpression word(
        QStringLiteral("^\\s*(SELECT|WITH)\\b"), QRegularExpression::CaseInsensitiveOption);
    return word.match(CodeOnly(sql)).hasMatch();
}

bool TStatisticsRun::ChangesGenerator(const QString &sql)
{
    const QString code = CodeOnly(sql);
    static const QRegularExpression next(
        QStringLiteral("\\bNEXT\\s+VALUE\\s+FOR\\b"), QRegularExpression::CaseInsensitiveOption);
    if (next.match(code).hasMatch())
        return true;
    static const QRegularExpression genId(
        QStringLiteral("\\bGEN_ID\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression zero(QStringLiteral("^\\s*[+-]?\\s*0+(\\.0*)?\\s*$"));
    for (auto it = genId.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The step: from the first comma at the call's own level to its closing parenthesis.
        int depth = 0;
        qsizetype comma = -1, end = -1;
        for (qsizetype i = m.capturedEnd(); i < code.size() && end < 0; ++i) {
            const QChar c = code.at(i);
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')') && depth-- == 0)
                end = i;
            else if (c == QLatin1Char(',') && depth == 0 && comma < 0)
                comma = i;
        }
        if (comma < 0 || end < 0 || !zero.match(code.mid(comma + 1, end - comma - 1)).hasMatch())
            return true;
    }
    return false;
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
    // Whatever the scan cannot follow to its end, the engine would read otherwise.
    bool unterminated = false;
    SqlCodeOnly(m_sql, &unterminated);
    if (unterminated)
        return fail(QStringLiteral("Ein Literal, ein Name in Anführungszeichen oder ein Kommentar der Statistik ist "
                                   "nicht abgeschlossen."));
    if (ChangesGenerator(m_sql))
        return fail(QStringLiteral("Eine Statistik darf keinen Generator verändern (NEXT VALUE FOR, GEN_ID mit einem "
                                   "Schritt außer 0)."));
    m_transaction = std::make_unique<TFbTransaction>();
    QString why;
    if (!m_transaction->Begin(m_db, &why, TFbTransaction::TIsolation::ReadOnlySnapshot))
        return fail(why);
    if (!UserRecordsAllowed) {
        why.clear();
        const QString via = settingsTableAccess(&why);
        if (!why.isEmpty())
            return fail(why);
        if (!via.isEmpty())
            return fail(
                QStringLiteral("Die Statistik liest die Tabelle INICONFIG%1, die die Benutzereinträge "
                               "(Abschnitt User) enthält: dafür ist das Recht KU nötig.")
                    .arg(via == QLatin1String("INICONFIG") ? QString()
                                                           : QStringLiteral(" (über ") + via + QLatin1Char(')')));
    }
    if (!OpenCursor(*m_cursor, &why))
        return fail(why);
    m_open = true;
    return true;
}

bool TStatisticsRun::OpenCursor(TFbCursor &cursor, QString *error) const
{
    if (!m_transaction || !m_transaction->IsActive()) {
        if (error)
            *error = QStringLiteral("Die Statistik ist nicht geöffnet.");
        return false;
    }
    if (!cursor.Prepare(*m_transaction, m_sql, error))
        return false;
    // A row lock would outlive the run while the window is open (the read-only transaction
    // refuses it too, but only at the first fetch).
    static const QRegularExpression withLock(
        QStringLiteral("\\bWITH\\s+LOCK\\b"), QRegularExpression::CaseInsensitiveOption);
    if (cursor.StatementType() == StmtSelectForUpdate || withLock.match(CodeOnly(m_sql)).hasMatch()) {
        if (error)
            *error = QStringLiteral("Eine Statistik darf keine Zeilen sperren (WITH LOCK, FOR UPDATE).");
        cursor.Close();
        return false;
    }
    // An INSERT .. RETURNING or an EXECUTE PROCEDURE with outputs delivers a row too.
    if (cursor.StatementType() != StmtSelect || !StartsAsSelect(m_sql)) {
        if (error)
            *error = QStringLiteral("Nur Abfragen (SELECT) sind als Statistik erlaubt.");
        cursor.Close();
        return false;
    }
    return cursor.Execute(error);
}

QString TStatisticsRun::settingsTableAccess(QString *error)
{
    // Every object that reads the table, directly or through another: views (1), tables of
    // computed columns (3: the dependency names the column's domain), procedures (5), functions
    // (15) and packages (18, 19). Triggers and checks only run on writes, which the run's
    // transaction refuses; an index is read only as part of its table.
    TFbStatement deps(QStringLiteral(
        "SELECT TRIM(COALESCE(RF.RDB$RELATION_NAME, D.RDB$DEPENDENT_NAME)), TRIM(D.RDB$DEPENDED_ON_NAME) "
        "FROM RDB$DEPENDENCIES D LEFT JOIN RDB$RELATION_FIELDS RF ON D.RDB$DEPENDENT_TYPE = 3 "
        "AND RF.RDB$FIELD_SOURCE = D.RDB$DEPENDENT_NAME WHERE D.RDB$DEPENDENT_TYPE IN (1, 3, 5, 15, 18, 19)"));
    if (!deps.Exec(*m_transaction, {}, error))
        return QString();
    QSet<QString> readers { QStringLiteral("INICONFIG") };
    for (bool grew = true; grew;) {
        grew = false;
        for (const QVariantList &row : deps.Rows()) {
            const QString dependent = row.value(0).toString();
            if (readers.contains(row.value(1).toString()) && !readers.contains(dependent)) {
                readers.insert(dependent);
                grew = true;
            }
        }
    }
    for (const QString &name : SqlNames(m_sql))
        if (readers.contains(name))
            return name;
    return QString();
}

void TStatisticsRun::Close()
{
    if (m_cursor)
        m_cursor->Close();
    if (m_transaction) {
        m_transaction->Rollback();
        m_transaction.reset();
    }
    m_open = false;
}
