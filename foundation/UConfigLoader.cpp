/*
 * Keeps the program-wide settings as globals and fills them from two database-backed ini files, a
 * tariff table and a language table. LoadConfig first calls FreeConfig, so it can be called again
 * without leaking the earlier objects. FreeConfig deletes those objects in reverse order of
 * creation, nulls their pointers, and gives buffered log text a last chance to be written.
 */
#include "UConfigLoader.h"

#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UMandant.h"
#include "UMulLang.h"
#include "UTarife.h"

#include <QDateTime>

#include <cstdlib>

QString TempSubdir;
TMyDBIniFile *MainSettings = nullptr;
TMyDBIniFile *StatisticsSettings = nullptr;
int CentsPerUnit = 100;
int MoneyDecimals = 2;
bool DebugMode = false;
QString MandatoryPersonFields;
bool ShortPersonNames = false;
TTarife *Tariffs = nullptr;
bool StationToNst = false;
TMulLang *LanguageTable = nullptr;
QString CurrentLanguage = QStringLiteral("DEU");
int TelephoneSystemCount = 1;
QString PasswordKey;

namespace {
const QString Admin = QStringLiteral("Admin");
} // namespace

void LoadConfig(const QSqlDatabase &db, const std::function<void()> &setHintTime)
{
    FreeConfig();
    std::srand(static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()));
    TempSubdir = QStringLiteral("Temp/");
    MainSettings = new TMyDBIniFile(db, QStringLiteral("hospital.ini"));
    StatisticsSettings = new TMyDBIniFile(db, QStringLiteral("statist.ini"));
    // The optional callback runs after both ini files are open and before any setting is read; an
    // empty function is skipped.
    if (setHintTime)
        setHintTime();
    CentsPerUnit = 100;
    MoneyDecimals = 2;
    // Only the exact text "1" turns this on; any other value, or a missing key (default "0"),
    // leaves it off.
    DebugMode = MainSettings->ReadString(Admin, QStringLiteral("Debug"), QStringLiteral("0")) == QLatin1String("1");
    MandatoryPersonFields = MainSettings->ReadString(Admin, QStringLiteral("PINPflicht"), QString());
    ShortPersonNames
        = MainSettings->ReadString(Admin, QStringLiteral("IsVelkorKA"), QStringLiteral("0")) == QLatin1String("1");
    Tariffs = new TTarife(MainSettings);
    StationToNst = MainSettings->ReadString(Admin, QStringLiteral("StationToNst"), QString()) == QLatin1String("1");
    LanguageTable = new TMulLang(TMulLang::DefaultFileName());
    CurrentLanguage = MainSettings->ReadString(Admin, QStringLiteral("Language"), QStringLiteral("DEU"));
    // qMax keeps at least one telephone system: 0 or -3 in the file gives 1.
    TelephoneSystemCount = qMax(1, MainSettings->ReadInteger(Admin, QStringLiteral("TelephoneSystemCount"), 1));
    PasswordKey = ReadPasswordKey(ProgramDir());
}

void FreeConfig()
{
    delete LanguageTable;
    LanguageTable = nullptr;
    delete Tariffs;
    Tariffs = nullptr;
    delete StatisticsSettings;
    StatisticsSettings = nullptr;
    delete MainSettings;
    MainSettings = nullptr;
    // Text that found no file so far gets one more chance at its own file, then faillog.log.
    if (!PendingDailyLog().isEmpty())
        AppendDailyLog(QByteArray());
    // Whatever the retry could not place, and any fail-buffer text, goes to faillog.log.
    if (!PendingDailyLog().isEmpty() || !PendingFailLog().isEmpty())
        FlushFailLog();
}
