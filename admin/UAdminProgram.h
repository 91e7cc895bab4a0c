#pragma once

#include <QString>

class TCustomIniStore;

// The workstation number of the administration program: the switch /I= (empty without it).
extern QString InstanceId;

// Shown when the start-up finds no database; German only, as the translation table is not
// loaded yet.
extern const char ConnectionMessage[];
// The message of a start-up without database: with /D=, /N= and /P= all given the switches
// are not what is missing, so it names the database and why it could not be opened;
// otherwise ConnectionMessage.
QString StartupConnectionMessage(const QString &file, const QString &why);

// The text in CurrentLanguage (the text itself before the table is loaded).
QString AdminTranslate(const QString &text);

// The card-reader plug-in of this workstation: key CardReader of section "Admin" + InstanceId.
QString CardReaderSetting(const TCustomIniStore &settings, const QString &instanceId);

// [Admin] MayClose = "1": the window may be closed by the user.
bool MayCloseWindow(const TCustomIniStore *settings);

// The line the error handler appends to the daily log.
QString ErrorLogLine(const QString &message);
