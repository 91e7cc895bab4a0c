#include "UUserEditor.h"

#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UIniStore.h"
#include "UMandant.h"

#include <QRegularExpression>

namespace {
const QString UserSection = QStringLiteral("User");

// The numbers of an edit, separated by commas or blanks ("1 2" is two numbers, not 12).
QStringList numbers(const QString &text)
{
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
    const QString rights = QLatin1Char(',') + GetToken(value, 1, QStringLiteral(";")) + QLatin1Char(',');
    v.tariffs = TariffRights(rights);
    if (v.tariffs == QLatin1String("-1"))
        v.tariffs.clear();
    v.statistics = StatisticRights(rights);
    if (v.statistics.startsWith(QLatin1Char('E')))
        v.statistics.remove(0, 2);
    if (v.statistics == QLatin1String("-1"))
        v.statistics.clear();
    for (const QString &code : UserEditorShownCodes() + UserEditorHeldCodes())
        v.codes[code] = HasRight(rights, code);
    v.language = GetToken(value, 2, QStringLiteral(";"));
    return v;
}

bool IsNumberListText(const QString &text)
{
    for (const QChar c : text) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char(',') && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

QString BuildRightsField(const QMap<QString, bool> &codes, const QString &tariffs, const QString &statistics)
{
    QString field;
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
    if (!typedPassword.isEmpty())
        field0 = ProtectPassword(typedPassword);
    else if (storedValue)
        field0 = GetToken(*storedValue, 0, QStringLiteral(";"));
    QString record = field0 + QLatin1Char(';') + rightsField;
    if (!language.isEmpty())
        record += QLatin1Char(';') + language;
    return record;
}

TUserDeleteRefusal UserDeleteRefusal(const TCustomIniStore &settings, const QString &name, const QString &loggedIn)
{
    if (sameUserName(name, loggedIn))
        return TUserDeleteRefusal::LoggedIn;
    auto isUserAdmin = [&](const QString &user) {
        const QString value = settings.ReadString(UserSection, user, QString());
        return HasRight(
            QLatin1Char(',') + GetToken(value, 1, QStringLiteral(";")) + QLatin1Char(','), QStringLiteral("KU"));
    };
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
