#include "UAdminProgram.h"

#include "UCfg.h"
#include "UConfigLoader.h"
#include "UIniStore.h"
#include "UMulLang.h"

QString InstanceId;

const char ConnectionMessage[] = "Bitte geben Sie Datenbankfile, Username und Passwort als Parameter an: "
                                 "/D=<Dateiname> /N=<Username> /P=<Passwort>";

QString AdminTranslate(const QString &text)
{
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}

QString CardReaderSetting(const TCustomIniStore &settings, const QString &instanceId)
{
    return settings.ReadString(QStringLiteral("Admin") + instanceId, QStringLiteral("CardReader"), QString());
}

bool MayCloseWindow(const TCustomIniStore *settings)
{
    return settings
        && settings->ReadString(QStringLiteral("Admin"), QStringLiteral("MayClose"), QStringLiteral("0"))
        == QLatin1String("1");
}

QString ErrorLogLine(const QString &message)
{
    return NowText() + QStringLiteral(" Error :") + message;
}
