/*
 * Helpers for the administration program's start-up and main window: the message shown when no
 * database could be opened, translation through the loaded language table, two settings lookups
 * and the format of an error-log line. The global InstanceId defined here is what callers pass to
 * CardReaderSetting.
 */
#include "UAdminProgram.h"

#include "UCfg.h"
#include "UConfigLoader.h"
#include "UIniStore.h"
#include "UMulLang.h"

QString InstanceId;

const char ConnectionMessage[] = "Bitte geben Sie Datenbankfile, Username und Passwort als Parameter an: "
                                 "/D=<Dateiname> /N=<Username> /P=<Passwort>";

QString StartupConnectionMessage(const QString &file, const QString &why)
{
    QString user, password, given;
    // All three switches must be present and non-empty; e.g. /D=x /N=admin without /P gives the
    // generic ConnectionMessage, because the input is missing rather than the file unreadable.
    if (!GetParamValue(QStringLiteral("D"), &given) || !GetParamValue(QStringLiteral("N"), &user)
        || !GetParamValue(QStringLiteral("P"), &password) || given.isEmpty() || user.isEmpty() || password.isEmpty())
        return QString::fromUtf8(ConnectionMessage);
    return QStringLiteral("Die Datenbank \"") + file + QStringLiteral("\" konnte nicht geöffnet werden: ") + why;
}

QString AdminTranslate(const QString &text)
{
    // Until LanguageTable is set, the text comes back unchanged.
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}

QString CardReaderSetting(const TCustomIniStore &settings, const QString &instanceId)
{
    return settings.ReadString(QStringLiteral("Admin") + instanceId, QStringLiteral("CardReader"), QString());
}

bool MayCloseWindow(const TCustomIniStore *settings)
{
    // A missing store, an absent key (default "0") or any value other than exactly "1" gives
    // false.
    return settings
        && settings->ReadString(QStringLiteral("Admin"), QStringLiteral("MayClose"), QStringLiteral("0"))
        == QLatin1String("1");
}

QString ErrorLogLine(const QString &message)
{
    return NowText() + QStringLiteral(" Error :") + message;
}
