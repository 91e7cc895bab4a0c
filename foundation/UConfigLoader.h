#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

class TMyDBIniFile;
class TMulLang;
class TTarife;

// The program-wide configuration, loaded once right after the database connection was made.
// ProgramDir() itself is a function of UCfg.
extern QString TempSubdir; // "Temp/", below ProgramDir()
extern TMyDBIniFile *MainSettings; // "hospital.ini"
extern TMyDBIniFile *StatisticsSettings; // "statist.ini"
extern int CentsPerUnit; // 100
extern int MoneyDecimals; // 2
extern bool DebugMode; // Admin/Debug = "1"
extern QString MandatoryPersonFields; // Admin/PINPflicht
extern bool ShortPersonNames; // Admin/IsVelkorKA = "1": names of at most 20 characters
extern TTarife *Tariffs;
extern bool StationToNst; // Admin/StationToNst = "1"
extern TMulLang *LanguageTable; // ProgramDir() + "quorPBX.lng"
extern QString CurrentLanguage; // Admin/Language, "DEU"; the user's language after log-in
extern int TelephoneSystemCount; // Admin/TelephoneSystemCount, at least 1 (default 1)
extern QString PasswordKey; // the installation's key file, not the database

// Time a tool tip stays on screen.
inline constexpr int HintHidePauseMs = 60000;

// Sets all globals above in a fixed order. Never fails: without a connection every setting
// takes its default. setHintTime is called at the point where the hint time is set (the
// window programs pass the widget library's installer; the importer has no hints).
void LoadConfig(const QSqlDatabase &db, const std::function<void()> &setHintTime = {});
// Releases the configuration. Log text that is still waiting in memory is written out
// (to its file, or else to "./faillog.log"), not dropped.
void FreeConfig();
