#pragma once

#include <QByteArray>
#include <QString>

// Folder of the running program with a trailing "/": $QUORPBX_HOME when set, else the
// executable's folder.
QString ProgramDir();

// Command-line switch: arguments after Qt took its own options; "/I=3", "-i=3".
bool GetParamValue(const QString &name, QString *value, const QString &switchChars = QStringLiteral("-/"),
                   bool ignoreCase = true);

// "dd.mm.yyyy hh:nn:ss", independent of the locale.
QString NowText();

// Log writers. Files lie relative to the working directory ("Log/..."); lines end with CR LF.
void WriteLog(const QString &text);
void WriteLogFile(const QString &name, const QString &text);
bool AppendToFile(const QString &path, const QByteArray &bytes);
void AppendDailyLog(const QByteArray &bytes);
void FlushFailLog();
