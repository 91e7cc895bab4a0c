/*
 * Converts the user records of the settings section User (password field; rights field; language)
 * to and from the user editor's view and writes them back. ShowUserRecord splits a stored record
 * into code flags, tariff numbers and statistics numbers, and BuildRightsField and BuildUserRecord
 * compose a record again. MergeUserRecord applies only the editor's changes, measured against the
 * value it showed, onto the value stored now. SaveUserRecord reads, merges and writes in a
 * transaction with up to three attempts, and it and UserDeleteRefusal keep at least one user
 * holding KU.
 */
#include "UUserEditor.h"

#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UIniStore.h"
#include "UMandant.h"

#include "USqlBind.h"

#include <QRegularExpression>
#include <QSqlDatabase>

namespace {
const QString UserSection = QStringLiteral("User");

// The numbers of an edit, separated by commas or blanks ("1 2" is two numbers, not 12).
QStringList numbers(const QString &text)
{
    // Runs of blanks and commas count as one separator, so "1, 2" gives "1" and "2".
    static const QRegularExpression separators(QStringLiteral("[ ,]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

// User names as the settings store matches its keys: letters a to z in either case, and
// trailing blanks do not count (the database compares texts without them).
bool sameUserName(const QString &a, const QString &b)
{
    return SettingsNameFolded(a) == SettingsNameFolded(b);
}
} // namespace

const QStringList &UserEditorShownCodes()
{
    static const QStringList codes { QStringLiteral("KT"), QStringLiteral("KU"), QStringLiteral("KN"),
        QStringLiteral("KX"), QStringLiteral("SE"), QStringLiteral("PF"), QStringLiteral("WS") };
    return codes;
}

const QStringList &UserEditorHeldCodes()
{
    static const QStringList codes { QStringLiteral("VS"), QStringLiteral("PR"), QStringLiteral("NK"),
        QStringLiteral("ND"), QStringLiteral("NE"), QStringLiteral("NG") };
    return codes;
}

TUserEditorView ShowUserRecord(const QString &value)
{
    TUserEditorView v;
    // The rights field is wrapped in commas, the form in which this file hands every rights text
    // to HasRight.
    const QString rights = QLatin1Char(',') + GetToken(value, 1, QStringLiteral(";")) + QLatin1Char(',');
    v.tariffs = TariffRights(rights);
    if (v.tariffs == QLatin1String("-1"))
        v.tariffs.clear();
    v.statistics = StatisticRights(rights);
    if (v.statistics.startsWith(QLatin1Char('E')))
        v.statistics.remove(0, 2);
    if (v.statistics == QLatin1String("-1"))
        v.statistics.clear();
    // Every known code gets an entry, true or false, so the view holds all thirteen.
    for (const QString &code : UserEditorShownCodes() + UserEditorHeldCodes())
        v.codes[code] = HasRight(rights, code);
    v.language = GetToken(value, 2, QStringLiteral(";"));
    return v;
}

bool IsNumberListText(const QString &text)
{
    // An empty text passes.
    for (const QChar c : text) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char(',') && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

QString BuildRightsField(const QMap<QString, bool> &codes, const QString &tariffs, const QString &statistics)
{
    QString field;
    // Codes are written in the fixed list order, whatever the map's order. Example: KU set,
    // tariffs "3 12" and statistics "5" give "KU,T3,T12,S5", with no comma after the last
    // statistic.
    for (const QString &code : UserEditorShownCodes() + UserEditorHeldCodes()) {
        if (codes.value(code))
            field += code + QLatin1Char(',');
    }
    for (const QString &n : numbers(tariffs))
        field += QLatin1Char('T') + n + QLatin1Char(',');
    const QStringList scripts = numbers(statistics);
    if (!scripts.isEmpty())
        field += QLatin1Char('S') + scripts.join(QStringLiteral(",S"));
    return field;
}

QString BuildUserRecord(
    const QString &typedPassword, const QString *storedValue, const QString &rightsField, const QString &language)
{
    QString field0;
    // A typed password replaces the stored one. Otherwise the stored field 0 is kept, and a new
    // user without a typed password gets an empty one.
    if (!typedPassword.isEmpty())
        field0 = ProtectPassword(typedPassword);
    else if (storedValue)
        field0 = GetToken(*storedValue, 0, QStringLiteral(";"));
    QString record = field0 + QLatin1Char(';') + rightsField;
    // The language field is appended only when there is a language.
    if (!language.isEmpty())
        record += QLatin1Char(';') + language;
    return record;
}

namespace {
QStringList rightsTokens(const QString &record)
{
    // Tokens are trimmed, and blank ones are dropped.
    QStringList l;
    for (const QString &t : GetToken(record, 1, QStringLiteral(";")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!t.trimmed().isEmpty())
            l.append(t.trimmed());
    return l;
}

bool isNumbered(const QString &token, QChar letter)
{
    // A letter followed by at least one digit and nothing else. "T" alone or "T1a" is not
    // numbered.
    if (token.size() < 2 || token.at(0) != letter)
        return false;
    for (qsizetype i = 1; i < token.size(); ++i)
        if (!token.at(i).isDigit())
            return false;
    return true;
}
} // namespace

QString MergeUserRecord(const TUserEdit &edit, const QString *stored)
{
    const QString edited = BuildRightsField(edit.codes, edit.tariffs, edit.statistics);
    // Without the shown value or a stored record, the edited rights replace the whole field.
    if (!edit.shownValue || !stored)
        return BuildUserRecord(edit.typedPassword, stored, edited, edit.language);

    const QStringList shown = rightsTokens(*edit.shownValue);
    // The leading ";" puts the edited field in position 1, where rightsTokens reads.
    const QStringList mine = rightsTokens(QStringLiteral(";") + edited);
    QStringList result = rightsTokens(*stored);
    // This is a three-way merge. Tokens the editor removed go from the stored record, tokens it
    // added are appended, and untouched tokens follow the stored record. Example: shown "KT,T1",
    // edited "KT,T2", stored "KT,T1,T5" gives "KT,T5,T2,".
    for (const QString &t : shown)
        if (!mine.contains(t))
            result.removeAll(t);
    for (const QString &t : mine)
        if (!shown.contains(t) && !result.contains(t))
            result.append(t);
    // The editor never writes these two codes.
    result.removeAll(QStringLiteral("KB"));
    result.removeAll(QStringLiteral("KA"));

    // Written in the editor's order: codes, then tariffs, then statistics.
    QString field;
    for (const QString &code : UserEditorShownCodes() + UserEditorHeldCodes())
        if (result.contains(code))
            field += code + QLatin1Char(',');
    QStringList tariffs, scripts;
    // Tokens that are neither codes nor numbered T or S go after the known codes and before the
    // tariffs.
    for (const QString &t : std::as_const(result)) {
        if (UserEditorShownCodes().contains(t) || UserEditorHeldCodes().contains(t))
            continue;
        if (isNumbered(t, QLatin1Char('T')))
            tariffs.append(t);
        else if (isNumbered(t, QLatin1Char('S')))
            scripts.append(t);
        else
            field += t + QLatin1Char(','); // a code this editor does not know stays
    }
    for (const QString &t : std::as_const(tariffs))
        field += t + QLatin1Char(',');
    field += scripts.join(QLatin1Char(','));

    const QString shownLanguage = GetToken(*edit.shownValue, 2, QStringLiteral(";"));
    // The edited language wins only when the editor changed it; otherwise the stored language
    // stays.
    const QString language = edit.language != shownLanguage ? edit.language : GetToken(*stored, 2, QStringLiteral(";"));
    return BuildUserRecord(edit.typedPassword, stored, field, language);
}

bool OtherUserAdminExists(const TCustomIniStore &settings, const QString &name)
{
    QStringList users;
    settings.ReadSection(UserSection, users);
    for (const QString &other : std::as_const(users)) {
        if (sameUserName(other, name))
            continue;
        const QString value = settings.ReadString(UserSection, other, QString());
        if (HasRight(
                QLatin1Char(',') + GetToken(value, 1, QStringLiteral(";")) + QLatin1Char(','), QStringLiteral("KU")))
            return true;
    }
    return false;
}

TUserSaveResult SaveUserRecord(TCustomIniStore &settings, const QSqlDatabase *db, const TUserEdit &edit)
{
    const auto holdsKu = [](const QString &record) {
        return HasRight(
            QLatin1Char(',') + GetToken(record, 1, QStringLiteral(";")) + QLatin1Char(','), QStringLiteral("KU"));
    };
    // A write that meets another workstation's write since this transaction began fails
    // (update conflict, or the key inserted twice): read again and merge again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A transaction is opened only when a database is given and open.
        std::optional<TSqlTransaction> tx;
        if (db && db->isOpen())
            tx.emplace(*db);
        const QString stored = settings.ReadString(UserSection, edit.name, QString());
        // A key that reads as nothing is no user: there is no password to keep.
        const bool exists = !stored.isEmpty();
        const QString record = MergeUserRecord(edit, exists ? &stored : nullptr);
        // A save that would take KU from its holder is refused while no other user holds KU.
        if (exists && holdsKu(stored) && !holdsKu(record) && !OtherUserAdminExists(settings, edit.name))
            return TUserSaveResult::LastUserAdmin;
        // A failed write starts the next attempt, which reads and merges again.
        if (!settings.WriteString(UserSection, edit.name, record))
            continue;
        // Without an active transaction the write alone counts as saved. A failed commit falls
        // through to another attempt, and after the third the result is Failed.
        if (!tx || !tx->IsActive() || tx->Commit())
            return TUserSaveResult::Saved;
    }
    return TUserSaveResult::Failed;
}

TUserDeleteRefusal UserDeleteRefusal(const TCustomIniStore &settings, const QString &name, const QString &loggedIn)
{
    // Names are compared folded, so the logged-in user cannot delete themselves under another
    // spelling.
    if (sameUserName(name, loggedIn))
        return TUserDeleteRefusal::LoggedIn;
    auto isUserAdmin = [&](const QString &user) {
        const QString value = settings.ReadString(UserSection, user, QString());
        return HasRight(
            QLatin1Char(',') + GetToken(value, 1, QStringLiteral(";")) + QLatin1Char(','), QStringLiteral("KU"));
    };
    // Only the deletion of a KU holder needs another KU holder to remain.
    if (!isUserAdmin(name))
        return TUserDeleteRefusal::None;
    QStringList users;
    settings.ReadSection(UserSection, users);
    for (const QString &other : users) {
        if (!sameUserName(other, name) && isUserAdmin(other))
            return TUserDeleteRefusal::None;
    }
    return TUserDeleteRefusal::LastUserAdmin;
}
