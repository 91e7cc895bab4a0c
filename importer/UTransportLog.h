#pragma once

#include <QByteArray>
#include <QString>

// Daily debug and error files of the transports: prefix + "yyyymmdd" + ".LOG" under "Log/".
// The file is made there, when missing, readable by its owner only (by the group too in a
// shared site folder: PrepareOwnFile).
QString DatedLogName(const QString &prefix);

// Appends raw received bytes as one line; the bytes are written as they came, one byte per character.
void AppendLogBytes(const QString &name, const QByteArray &bytes);
