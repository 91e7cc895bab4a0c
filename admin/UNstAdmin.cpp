/*
 * Maintains table NST, which assigns extensions to tariffs with department, cost centre and PIN
 * flag. Lines lists the rows as "NST TARIF/ABTEILUNG/KOSTENSTELLE/ISPIN" text, and LineExtension
 * and LineTariff take that text apart again for Row and Delete. Save writes a parsed range of
 * consecutive extension numbers in one transaction through writeRange, which keeps one row per
 * extension. SaveShown saves one edited row after comparing it with what is stored now, asking
 * through Confirm when another workstation changed the same fields.
 */
#include "UNstAdmin.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "USqlBind.h"

namespace {
void logFailure(const QString &sql, const QString &error)
{
    // Each failure goes to the log file aSQLError.Err together with the statement and the
    // database's reason.
    WriteLogFile(QStringLiteral("aSQLError.Err"), sql + QStringLiteral("\r\rFehler!: ") + error);
}

bool isDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}
} // namespace

TNstRange TNstRange::Parse(const QString &field)
{
    TNstRange r;
    // A field "100-105" gives start 100 and end 105; a single number gives a range of one.
    QString start = GetToken(field, 0, QStringLiteral("-")).trimmed();
    QString end = GetToken(field, 1, QStringLiteral("-")).trimmed();
    if (end.isEmpty())
        end = start;
    // Only plain digits: a sign or blank inside would not survive IncDigitString.
    if (!isDigits(start) || !isDigits(end))
        return r;
    bool ok1 = false, ok2 = false;
    qint64 a = start.toLongLong(&ok1), b = end.toLongLong(&ok2);
    // At most 18 digits keeps both values, and Count, inside qint64.
    if (!ok1 || !ok2 || start.size() > 18 || end.size() > 18)
        return r;
    // A reversed field "105-100" is turned round, so StartText is still "100" and Count is 6.
    if (b < a) {
        std::swap(a, b);
        std::swap(start, end);
    }
    r.Valid = true;
    r.StartText = start;
    r.Count = b - a + 1;
    return r;
}

TNstAdmin::TNstAdmin(TDataModule_Hosp_Arvelo &dm)
    : m_dm(dm)
{
}

QStringList TNstAdmin::Lines() const
{
    // COALESCE: a row the importer added without department would otherwise give no line.
    QStringList l;
    // ORDER BY 1 sorts the whole line as text, so "10 ..." comes before "9 ...".
    m_dm.QueryToStrings(l,
        QStringLiteral("SELECT NST || ' ' || CAST(TARIFIDX AS VARCHAR(11)) || '/' || COALESCE(ABTEILUNG, '') || '/' "
                       "|| COALESCE(KOSTENSTELLE, '') || '/' || TRIM(COALESCE(ISPIN, '')) FROM NST ORDER BY 1"));
    return l;
}

QString TNstAdmin::LineExtension(const QString &line)
{
    return GetToken(line, 0, QStringLiteral(" "));
}

QString TNstAdmin::LineTariff(const QString &line)
{
    // For "201 3/Innere/..." the token after the first blank is "3/Innere/...", and its part
    // before '/' is "3".
    return GetToken(GetToken(line, 1, QStringLiteral(" ")), 0, QStringLiteral("/"));
}

bool TNstAdmin::Row(const QString &line, TNstRow *row) const
{
    const QString nst = LineExtension(line);
    const std::optional<int> tarif = ParseInt(LineTariff(line));
    if (nst.isEmpty() || !tarif)
        return false;
    // By extension and tariff, so that an extension under two tariffs shows the line clicked.
    QSqlQuery q;
    if (!m_dm.Prepare(q,
            QStringLiteral("SELECT TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN FROM NST WHERE NST = ? AND TARIFIDX = ?"))
        || !ExecPrepared(q, { nst, *tarif }) || !q.next())
        return false;
    row->Nst = nst;
    row->TarifIdx = q.value(0).toInt();
    row->Abteilung = q.value(1).toString();
    row->Kostenstelle = q.value(2).toString();
    // ISPIN holds "T" or "F"; trimming covers a padded column, and anything but "T" reads as
    // false.
    row->IsPin = q.value(3).toString().trimmed() == QLatin1String("T");
    return true;
}

int TNstAdmin::writeRange(
    const TNstRange &range, int tarifIdx, const QString &abteilung, const QString &kostenstelle, bool isPin)
{
    // An extension has one tariff (the importer prices by the first row it finds): its row
    // under the new tariff, else its row under another tariff, takes the values, and any
    // further row of the extension goes. MULTIPBX stays as the importer set it.
    const QString same
        = QStringLiteral("UPDATE NST SET ABTEILUNG = ?, KOSTENSTELLE = ?, ISPIN = ? WHERE NST = ? AND TARIFIDX = ?");
    const QString other = QStringLiteral(
        "UPDATE NST SET TARIFIDX = ?, ABTEILUNG = ?, KOSTENSTELLE = ?, ISPIN = ? WHERE NST = ? ROWS 1");
    const QString insert
        = QStringLiteral("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN) VALUES (?, ?, ?, ?, ?)");
    const QString rest = QStringLiteral("DELETE FROM NST WHERE NST = ? AND TARIFIDX <> ?");
    // A null QString is bound as '', never NULL: the importer's map skips rows with NULLs.
    const QString dept = abteilung.isNull() ? QStringLiteral("") : abteilung;
    const QString cost = kostenstelle.isNull() ? QStringLiteral("") : kostenstelle;
    const QString flag = isPin ? QStringLiteral("T") : QStringLiteral("F");

    TSqlStatement stSame(m_dm, same), stOther(m_dm, other), stInsert(m_dm, insert), stRest(m_dm, rest);
    int written = 0;
    QString number = range.StartText;
    for (qint64 i = 0; i < range.Count; ++i) {
        QString why;
        // Per number: update its row under the target tariff; if there is none, move one row of
        // another tariff to it; if there is none either, insert. Then rows under other tariffs are
        // deleted. E.g. extension 201 with rows under tariffs 1 and 2, saved with tariff 3: one
        // row moves to 3, the other goes.
        bool ok = stSame.Exec({ dept, cost, flag, number, tarifIdx }, &why);
        if (!ok)
            logFailure(same, why);
        else if (stSame.RowsAffected() == 0) {
            ok = stOther.Exec({ tarifIdx, dept, cost, flag, number }, &why);
            if (!ok)
                logFailure(other, why);
            else if (stOther.RowsAffected() == 0 && !(ok = stInsert.Exec({ number, tarifIdx, dept, cost, flag }, &why)))
                logFailure(insert, why);
        }
        if (ok && !stRest.Exec({ number, tarifIdx }, &why)) {
            logFailure(rest, why);
            ok = false;
        }
        // written counts the numbers whose every statement succeeded; a failure is logged and the
        // loop goes on with the next number.
        if (ok)
            ++written;
        number = IncDigitString(number);
    }
    return written;
}

int TNstAdmin::Save(
    const TNstRange &range, int tarifIdx, const QString &abteilung, const QString &kostenstelle, bool isPin)
{
    // An invalid or empty range writes nothing and opens no transaction.
    if (!range.Valid || range.Count < 1)
        return 0;
    // All numbers of the range share one transaction; if it is active and the commit fails,
    // nothing counts as written.
    TSqlTransaction tx(m_dm.Database());
    const int written = writeRange(range, tarifIdx, abteilung, kostenstelle, isPin);
    QString why;
    if (tx.IsActive() && !tx.Commit(&why)) {
        logFailure(QStringLiteral("COMMIT"), why);
        return 0;
    }
    return written;
}

TNstAdmin::TShownSave TNstAdmin::SaveShown(const TNstRow &shown, const TNstRow &edited)
{
    // Only a single extension can be saved this way; a range or an unparsable number fails at
    // once.
    const TNstRange one = TNstRange::Parse(shown.Nst);
    if (!one.Valid || one.Count != 1)
        return ShownFailed;
    const QString pinText[] = { QStringLiteral("F"), QStringLiteral("T") };
    bool asked = false;
    // At most three rounds: a round may stop to ask, after a yes the next round reads the stored
    // row again in a new transaction without asking again, and a failed write also starts another
    // round.
    for (int attempt = 0; attempt < 3; ++attempt) {
        TSqlTransaction tx(m_dm.Database());
        TNstRow now;
        // The row shown, else the row the extension has now under another tariff.
        if (!Row(shown.Nst + QLatin1Char(' ') + QString::number(shown.TarifIdx) + QLatin1Char('/'), &now)) {
            QStringList tariffs;
            m_dm.QueryToStrings(
                tariffs, QStringLiteral("SELECT FIRST 1 TARIFIDX FROM NST WHERE NST = ?"), { shown.Nst });
            if (tariffs.isEmpty() || !Row(shown.Nst + QLatin1Char(' ') + tariffs.first() + QLatin1Char('/'), &now))
                now = shown; // gone: stored anew as the page has it
        }
        struct Field
        {
            const char *caption;
            QString then, mine, stored;
        };
        const Field fields[] = {
            { "Tarif", QString::number(shown.TarifIdx), QString::number(edited.TarifIdx),
                QString::number(now.TarifIdx) },
            { "Abteilung", shown.Abteilung, edited.Abteilung, now.Abteilung },
            { "Kostenstelle", shown.Kostenstelle, edited.Kostenstelle, now.Kostenstelle },
            { "PIN-Calls mitberechnen", pinText[shown.IsPin], pinText[edited.IsPin], pinText[now.IsPin] },
        };
        QStringList elsewhere;
        for (const Field &f : fields)
            if (f.mine != f.then && f.stored != f.then && f.stored != f.mine)
                elsewhere.append(QString::fromUtf8(f.caption));
        if (!elsewhere.isEmpty() && !asked) {
            tx.Rollback();
            const QString question = QStringLiteral("Nebenstelle ") + shown.Nst
                + QStringLiteral(" wurde inzwischen an einem anderen Arbeitsplatz geändert: ")
                + elsewhere.join(QStringLiteral(", ")) + QStringLiteral("\r\n\r\n")
                + QStringLiteral("Sollen Ihre Eingaben diese Änderungen überschreiben?");
            // Without a Confirm callback a conflict is refused.
            if (!Confirm || !Confirm(question))
                return ShownRefused;
            asked = true;
            continue;
        }
        // What the page changed, over what is stored now.
        TNstRow row = now;
        if (edited.TarifIdx != shown.TarifIdx)
            row.TarifIdx = edited.TarifIdx;
        if (edited.Abteilung != shown.Abteilung)
            row.Abteilung = edited.Abteilung;
        if (edited.Kostenstelle != shown.Kostenstelle)
            row.Kostenstelle = edited.Kostenstelle;
        if (edited.IsPin != shown.IsPin)
            row.IsPin = edited.IsPin;
        const int written = writeRange(one, row.TarifIdx, row.Abteilung, row.Kostenstelle, row.IsPin);
        QString why;
        // The commit runs only when the single number was written; otherwise the loop starts
        // another round.
        if (written == 1 && (!tx.IsActive() || tx.Commit(&why)))
            return ShownSaved;
        if (!why.isEmpty())
            logFailure(QStringLiteral("COMMIT"), why);
    }
    return ShownFailed;
}

int TNstAdmin::Delete(const QStringList &lines)
{
    const QString sql = QStringLiteral("DELETE FROM NST WHERE NST = ? AND TARIFIDX = ?");
    TSqlTransaction tx(m_dm.Database());
    TSqlStatement st(m_dm, sql);
    int deleted = 0;
    for (const QString &line : lines) {
        // Lines whose tariff part is not a number are skipped.
        const std::optional<int> tarif = ParseInt(LineTariff(line));
        if (!tarif)
            continue;
        QString why;
        // RowsAffected is summed, so the count reports rows actually removed rather than lines
        // given.
        if (st.Exec({ LineExtension(line), *tarif }, &why))
            deleted += st.RowsAffected();
        else
            logFailure(sql, why);
    }
    QString why;
    // A failed commit reports zero deletions even though the statements ran.
    if (tx.IsActive() && !tx.Commit(&why)) {
        logFailure(QStringLiteral("COMMIT"), why);
        return 0;
    }
    return deleted;
}
