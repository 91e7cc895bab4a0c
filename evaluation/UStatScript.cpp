/*
 * Reads, writes and saves statistics scripts kept as sections of an ini-style store, builds the
 * tree of groups with the scripts a user's rights let them see, and prepares a script's text for
 * running or printing. Numbered keys (SQL1, SQL2, ...) are read up to the first gap and written
 * without gaps, so what WriteStatisticsScript stores reads back whole through
 * ReadStatisticsScript. ExpandScriptPlaceholders puts each input in by what surrounds its
 * placeholder, refusing one that would leave its literal or that stands in code without being a
 * number list. The editor functions check entries against the settings table's widths and turn
 * them into a script for saving.
 */
#include "UStatScript.h"

#include "MyDBIniFil.h"
#include "UCallEvaluation.h"
#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UIniStore.h"
#include "USqlBind.h"
#include "UStatSqlText.h"

#include <QDateTime>
#include <QRegularExpression>

#include <memory>

namespace {

// Stops at the first number whose value is empty, so with SQL1, SQL2 and SQL4 stored only two
// lines come back.
QStringList ReadNumbered(const TCustomIniStore &store, const QString &section, const QString &prefix)
{
    QStringList lines;
    for (int n = 1;; ++n) {
        const QString v = store.ReadString(section, prefix + QString::number(n), QString());
        if (v.isEmpty())
            break;
        lines.append(v);
    }
    return lines;
}

// Numbering counts only the kept lines: ["a", "", "b"] becomes SQL1=a, SQL2=b, so ReadNumbered,
// which stops at the first empty value, still reaches "b".
void AddNumbered(IniValues &values, const QString &prefix, const QStringList &lines)
{
    int n = 0;
    for (QString line : lines) {
        line = line.trimmed();
        while (line.startsWith(QLatin1Char('\n')))
            line.remove(0, 1);
        if (line.isEmpty())
            continue;
        values.append({ prefix + QString::number(++n), line });
    }
}

} // namespace

TStatisticsScript ReadStatisticsScript(const TCustomIniStore &store, const QString &name, const QString &unknownGroup)
{
    TStatisticsScript s;
    s.Name = name;
    s.Group = store.ReadString(name, QStringLiteral("Group"), unknownGroup);
    s.Long = store.ReadString(name, QStringLiteral("Long"), QString());
    s.Rights = store.ReadString(name, QStringLiteral("Rights"), QString());
    for (int n = 0; n < 5; ++n)
        s.Input[n] = store.ReadString(name, QStringLiteral("Input") + QString::number(n + 1), QString());
    // Only the exact value "1" turns the flag on; "0", an empty value and any other text leave it
    // off.
    s.Chart = store.ReadString(name, QStringLiteral("3D"), QString()) == QLatin1String("1");
    s.PrintHeader = store.ReadString(name, QStringLiteral("PrintHeader"), QString()) == QLatin1String("1");
    s.Sql = ReadNumbered(store, name, QStringLiteral("SQL"));
    s.Headers = ReadNumbered(store, name, QStringLiteral("Kopffeld"));
    return s;
}

bool WriteStatisticsScript(TCustomIniStore &store, const TStatisticsScript &s)
{
    IniValues values { { QStringLiteral("Group"), s.Group }, { QStringLiteral("Long"), s.Long },
        { QStringLiteral("Rights"), s.Rights } };
    for (int n = 0; n < 5; ++n)
        if (!s.Input[n].isEmpty())
            values.append({ QStringLiteral("Input") + QString::number(n + 1), s.Input[n] });
    values.append({ QStringLiteral("3D"), s.Chart ? QStringLiteral("1") : QStringLiteral("0") });
    values.append({ QStringLiteral("PrintHeader"), s.PrintHeader ? QStringLiteral("1") : QStringLiteral("0") });
    AddNumbered(values, QStringLiteral("SQL"), s.Sql);
    AddNumbered(values, QStringLiteral("Kopffeld"), s.Headers);
    // Erasing first keeps keys of a longer old version from surviving, e.g. an old SQL5 after
    // saving three lines. The write runs even when the erase failed, but the result is then false.
    const bool erased = store.EraseSection(s.Name);
    return store.WriteStrings(s.Name, values) && erased;
}

bool SaveStatisticsScript(
    TCustomIniStore &store, const TStatisticsScript &script, TDataModule_Hosp_Arvelo *dm, QString *why)
{
    // A transaction is opened only for the settings table with a data module; on any other store
    // the writes take effect one by one and a failure cannot be undone.
    std::unique_ptr<TSqlTransaction> transaction;
    if (dynamic_cast<TMyDBIniFile *>(&store) && dm)
        transaction = std::make_unique<TSqlTransaction>(dm->Database());
    bool written = WriteStatisticsScript(store, script);
    if (written && transaction && !transaction->Commit(why))
        written = false;
    if (!written && transaction)
        transaction->Rollback();
    return written;
}

bool HasStatisticRight(const QString &rights, const QString &userRights)
{
    // Fields are checked in order and an empty one ends the check with false: rights "3,7" with
    // userRights ",S7,KU," finds ",S7," and gives true, while "1,,7" never looks at 7. The first
    // and last user rights match only if userRights has a comma on both ends.
    for (const QString &field : rights.split(QLatin1Char(','))) {
        if (field.isEmpty())
            return false;
        if (userRights.contains(QStringLiteral(",S") + field + QLatin1Char(',')))
            return true;
    }
    return false;
}

QList<TStatisticsGroup> BuildStatisticsTree(
    const TCustomIniStore &store, const QString &userRights, const QString &unknownGroup)
{
    QStringList sections;
    store.ReadSections(sections);
    QStringList groups;
    QList<TStatisticsScript> scripts;
    // Groups are collected without regard to letter case and keep the spelling met first; a group
    // whose scripts are all hidden still becomes a node with an empty list.
    for (const QString &name : sections) {
        scripts.append(ReadStatisticsScript(store, name, unknownGroup));
        if (!groups.contains(scripts.last().Group, Qt::CaseInsensitive))
            groups.append(scripts.last().Group);
    }
    // As a German reader sorts: "Ärzte" next to "Arzt", before "Zentrale".
    const QCollator &collator = ListCollator();
    std::stable_sort(
        groups.begin(), groups.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    QList<TStatisticsGroup> tree;
    // Each group went in as the first node, so the tree lists them descending.
    for (auto g = groups.crbegin(); g != groups.crend(); ++g) {
        TStatisticsGroup node { *g, {} };
        for (const TStatisticsScript &s : scripts)
            if (s.Group == *g && HasStatisticRight(s.Rights, userRights))
                node.Scripts.append(s.Name);
        tree.append(node);
    }
    return tree;
}

QStringList ScriptDateMacroNames()
{
    return { QStringLiteral("@PreMonthA@"), QStringLiteral("@PreMonthE@"), QStringLiteral("@AktMonthA@"),
        QStringLiteral("@AktMonthE@"), QStringLiteral("@Today@"), QStringLiteral("@OnlyPreMonth@"),
        QStringLiteral("@OnlyAktMonth@") };
}

// For a day in January the first of the previous month lies in December of the year before, so
// @OnlyPreMonth@ gives "12"; @PreMonthE@ is the day before the current month's first.
QStringList ScriptDateMacroValues(const QDate &today)
{
    const QString f = QStringLiteral("dd.MM.yyyy");
    const QDate first(today.year(), today.month(), 1);
    const QDate preFirst = first.addMonths(-1);
    return { preFirst.toString(f), first.addDays(-1).toString(f), first.toString(f),
        first.addMonths(1).addDays(-1).toString(f), today.toString(f),
        QStringLiteral("%1").arg(preFirst.month(), 2, 10, QLatin1Char('0')),
        QStringLiteral("%1").arg(today.month(), 2, 10, QLatin1Char('0')) };
}

QString ExpandScriptDateMacros(const QString &text, const QDate &today)
{
    // Names and values are paired by position, so the two lists must keep the same order.
    return ReplaceMulti(text, ScriptDateMacroNames(), ScriptDateMacroValues(today));
}

namespace {

// Whether the text inserted at [from, to) lies wholly inside one literal of the given part, so
// that it cannot end the literal and stand as code.
bool StaysInLiteral(const QString &text, qsizetype from, qsizetype to, TSqlPart part)
{
    // Spans come in text order; the first one not wholly closed before from decides. If none
    // reaches from, the insertion lies in code and the answer is false.
    for (const TSqlSpan &span : SqlSpans(text)) {
        if (span.start >= from)
            break;
        if (span.end <= from && span.closed)
            continue;
        // Example: inserting O'Brien undoubled into '...' closes the literal after O, so to
        // exceeds contentEnd and the answer is false; with the apostrophe doubled it stays inside.
        return span.part == part && span.closed && span.contentStart <= from && to <= span.contentEnd;
    }
    return false;
}

bool IsNumberList(const QString &value)
{
    // Accepts "12", "-3.5" or "1, -2" with blanks around them; rejects an empty text, "+1" and
    // "1e5".
    static const QRegularExpression re(QStringLiteral("^\\s*-?\\d+(\\.\\d+)?(\\s*,\\s*-?\\d+(\\.\\d+)?)*\\s*$"));
    return re.match(value).hasMatch();
}

// The numbers of a list as they go into a statement: a negative one in parentheses, so that its
// sign cannot join a "-" before it into a comment ("CURRENT_DATE-(-1)", not "CURRENT_DATE--1").
QString SafeNumberList(const QString &value)
{
    static const QRegularExpression negative(QStringLiteral("(^|,)(\\s*)(-\\d+(\\.\\d+)?)"));
    QString out = value.trimmed();
    // "1, -2" becomes "1, (-2)" and "-5" becomes "(-5)"; the second group keeps the blanks after a
    // comma.
    out.replace(negative, QStringLiteral("\\1\\2(\\3)"));
    return out;
}

} // namespace

bool ExpandScriptPlaceholders(
    const QString &text, const QStringList &inputs, TPlaceholderMode mode, QString *result, QString *error)
{
    static const QString mark = QStringLiteral("@Edit_Script");
    QString s = text;
    int p = s.indexOf(mark);
    while (p >= 0) {
        s.remove(p, mark.size());
        // For "@Edit_Script12@" the mark is already gone, next is "12@" and the "@" at index 2
        // gives two digits, k = 12; without an "@" after one or two characters digits stays 0 and
        // nothing is put in.
        const QString next = s.mid(p, 5);
        int digits = 0;
        if (next.size() > 1 && next.at(1) == QLatin1Char('@'))
            digits = 1;
        else if (next.size() > 2 && next.at(2) == QLatin1Char('@'))
            digits = 2;
        bool ok = false;
        const int k = digits ? next.left(digits).toInt(&ok) : 0;
        int after = p;
        if (ok && k > 0) {
            s.remove(p, digits + 1);
            // A placeholder beyond the given inputs gets an empty value, which inside a literal
            // passes but in code fails IsNumberList.
            QString value = k <= inputs.size() ? inputs.at(k - 1) : QString();
            // The part is judged on the text with the placeholder already removed, i.e. what
            // precedes p.
            const TSqlPart part = mode == TPlaceholderMode::Sql ? SqlPartBefore(s, p) : TSqlPart::Code;
            if (mode == TPlaceholderMode::Text) {
                // Header lines are plain text.
            } else if (part == TSqlPart::Literal || part == TSqlPart::QLiteral) {
                // In '...' a doubled apostrophe stays inside; q'{...}' takes the text as it stands.
                if (part == TSqlPart::Literal)
                    value.replace(QLatin1Char('\''), QStringLiteral("''"));
                // The check runs with the value in place, because the value itself may carry the
                // closing characters, such as "}'" inside q'{...}'.
                QString probe = s;
                probe.insert(p, value);
                if (!StaysInLiteral(probe, p, p + value.size(), part)) {
                    if (error)
                        *error = QStringLiteral("Die Eingabe \"%1\" für Edit_Script%2 würde den Text in Hochkommas "
                                                "beenden, in dem sie steht, und ist daher nicht erlaubt.")
                                     .arg(k <= inputs.size() ? inputs.at(k - 1) : QString())
                                     .arg(k);
                    return false;
                }
            } else if (!IsNumberList(value)) {
                if (error)
                    *error = QStringLiteral("Die Eingabe \"%1\" für Edit_Script%2 ist an dieser Stelle nur als "
                                            "Zahl oder Liste von Zahlen erlaubt.")
                                 .arg(value)
                                 .arg(k);
                return false;
            } else {
                value = SafeNumberList(value);
            }
            s.insert(p, value);
            // The search resumes after the inserted value, so an input containing "@Edit_Script1@"
            // is not expanded again.
            after = p + value.size();
        }
        p = s.indexOf(mark, after);
    }
    *result = s;
    return true;
}

QString ExpandHeaderLine(const QString &text, const QStringList &inputs, const QDateTime &now)
{
    QString s;
    // Text mode never fails, so the return value can be ignored; date and time are replaced
    // afterwards, also where an input brought "@aktDate@" in.
    ExpandScriptPlaceholders(text, inputs, TPlaceholderMode::Text, &s);
    s.replace(QStringLiteral("@aktDate@"), now.toString(QStringLiteral("dd.MM.yyyy")));
    s.replace(QStringLiteral("@aktTime@"), now.toString(QStringLiteral("HH:mm:ss")));
    return s;
}

QStringList ValidateScriptEntries(const TScriptEditorEntries &e)
{
    QStringList messages;
    if (e.Name.trimmed().isEmpty())
        messages.append(QStringLiteral("Das Script muß eine Bezeichnung erhalten!"));
    if (e.NewGroup && e.NewGroupName.trimmed().isEmpty())
        messages.append(QStringLiteral("Der Gruppenname muß noch eingegeben werden!"));
    if (e.Rights.isEmpty())
        messages.append(QStringLiteral("Die Rechte für den Script müssen noch eingetragen werden!"));
    // The settings table holds names of 200 and values of 8000 characters; a longer one would not
    // be stored at all.
    if (e.Name.size() > DbWidth::IniSection)
        messages.append(QStringLiteral("Die Bezeichnung des Scriptes darf höchstens %1 Zeichen lang sein (jetzt %2).")
                            .arg(DbWidth::IniSection)
                            .arg(e.Name.size()));
    const QPair<QString, QString> texts[]
        = { { QStringLiteral("Die Beschreibung"), e.Long }, { QStringLiteral("Die Rechte"), e.Rights },
              { QStringLiteral("Der Gruppenname"), e.NewGroup ? e.NewGroupName : e.ExistingGroup } };
    for (const auto &t : texts)
        if (t.second.size() > DbWidth::IniValue)
            messages.append(QStringLiteral("%1 darf höchstens %2 Zeichen lang sein (jetzt %3).")
                                .arg(t.first)
                                .arg(DbWidth::IniValue)
                                .arg(t.second.size()));
    for (const auto &[what, text] : { std::pair { QStringLiteral("SQL-Script"), e.SqlText },
             std::pair { QStringLiteral("Kopffeld"), e.HeaderText } }) {
        // Lines are measured trimmed because AddNumbered stores them trimmed; the message counts
        // lines from 1. All failing checks add messages, and an empty list means the entries pass.
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        for (int i = 0; i < lines.size(); ++i)
            if (lines.at(i).trimmed().size() > DbWidth::IniValue)
                messages.append(QStringLiteral("Zeile %1 im %2 darf höchstens %3 Zeichen lang sein (jetzt %4).")
                                    .arg(i + 1)
                                    .arg(what)
                                    .arg(DbWidth::IniValue)
                                    .arg(lines.at(i).trimmed().size()));
    }
    // A ";" would shift the fields of the stored "Input<n>" value.
    for (int n = 0; n < 5; ++n)
        if (e.Captions[n].contains(QLatin1Char(';')) || e.Defaults[n].contains(QLatin1Char(';')))
            messages.append(
                QStringLiteral("Beschreibung und Makro der Eingabe %1 dürfen kein \";\" enthalten!").arg(n + 1));
    return messages;
}

TStatisticsScript ScriptFromEditorEntries(const TScriptEditorEntries &e)
{
    TStatisticsScript s;
    s.Name = e.Name;
    s.Group = e.NewGroup ? e.NewGroupName : e.ExistingGroup;
    s.Long = e.Long;
    s.Rights = e.Rights;
    for (int n = 0; n < 5; ++n)
        if (!e.Controls[n].isEmpty())
            s.Input[n] = e.Controls[n] + QStringLiteral(";Label_script") + QString::number(n + 1) + QLatin1Char(';')
                + e.Captions[n] + QLatin1Char(';') + e.Defaults[n];
    s.Chart = e.Chart;
    s.PrintHeader = e.PrintHeader;
    // Lines keep their blanks and empty lines here; AddNumbered trims them and drops the empty
    // ones when the script is written.
    s.Sql = e.SqlText.split(QStringLiteral("\r\n"));
    s.Headers = e.HeaderText.split(QStringLiteral("\r\n"));
    return s;
}

QString HiddenScriptNotice(const QString &name, const QString &rights, const QString &userRights)
{
    if (HasStatisticRight(rights, userRights))
        return QString();
    QStringList codes;
    // Collects the numbers up to the first empty field, as HasStatisticRight reads them: rights
    // "3,7" name "S3 oder S7"; rights that are empty or begin with "," give the first message.
    for (const QString &field : rights.split(QLatin1Char(','))) {
        if (field.isEmpty())
            break;
        codes.append(QStringLiteral("S") + field);
    }
    if (codes.isEmpty())
        return QStringLiteral("Das Script \"%1\" ist gespeichert, wird aber niemandem in der Liste angezeigt: die "
                              "Rechte beginnen nicht mit einer Statistik-Nummer.")
            .arg(name);
    return QStringLiteral("Das Script \"%1\" ist gespeichert. In der Liste sehen es nur Benutzer mit dem Recht %2; "
                          "Ihnen fehlt dieses Recht, daher erscheint es bei Ihnen nicht.")
        .arg(name, codes.join(QStringLiteral(" oder ")));
}
