#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Help on F1 (the administration window and the log-in dialog). The help file "QUORPBX.HLP"
// in the program folder maps help contexts to topics, one line "<context>=<topic>" each
// (cp1252; blank lines and lines beginning with ";" or "#" are skipped); a topic is a web
// address or a file, relative to the program folder unless absolute. The desktop opens the
// topic.
inline constexpr char HelpFileName[] = "QUORPBX.HLP";

// The topic of a context, or an invalid URL when the context is 0 or below or not mapped.
QUrl HelpTopic(const QStringList &helpFileLines, int context, const QString &programDir);
// The same, reading the help file (a missing file maps nothing).
QUrl HelpTopicFromFile(const QString &helpFile, int context, const QString &programDir);
