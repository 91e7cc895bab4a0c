#pragma once

#include "UCfg.h" // ToCp1252, FromCp1252

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

// Printable names of control characters, and the serial parameters text (COMCfg).
//
// Settings and screen lines hold record bytes (cp1252, one character per byte) in printable
// form: a byte below 32 as "<" + its name + ">", a byte from 127 up as "<" + its decimal code
// + ">". The QString forms map characters to bytes by cp1252.

// Index = character code 0..31.
extern const char *const ControlCharNames[32];

QByteArray CharsToControlNames(const QByteArray &bytes);
QString CharsToControlNames(const QString &text);

// The byte of one whole bracketed name, or the text unchanged. Accepts every name that
// CharsToControlNames writes ("<STX>", "<DLE>", "<200>") and the older "<16>" for DLE.
QByteArray ControlNameToChar(const QByteArray &name);
QString ControlNameToChar(const QString &name);

// The value of one key in a "key=value key=value" text (key found case-insensitively
// anywhere in the text); empty when the key is absent.
QString GetKeyValue(const QString &text, const QString &key);

// Index of the last entry equal to value (case-insensitive), or def.
int IndexOfText(const QString &value, const QStringList &list, int def);

// The words of a ComCfgString, in the order they are written; ack is known only to the importer.
enum TComCfgKey { ckBaud, ckParity, ckData, ckStop, ckXon, ckOdsr, ckOcts, ckDtr, ckRts, ckIdsr, ckAck };
constexpr int ComCfgKeyCount = 11; // with ack
constexpr int ComCfgWrittenKeys = 10; // without ack

// One value index per key; -1 marks a value outside the key's list.
using TComCfg = std::array<int, ComCfgKeyCount>;

QString ComCfgKeyName(int key); // "baud", "parity", ...
const QStringList &ComCfgValues(int key); // baud: 110 .. 38400
int ComCfgDefault(int key); // 300 baud, even parity, 7 data bits, 1 stop bit, flags off
TComCfg ComCfgDefaults();

// The configurator's reader: a missing value gives the key's default; a value that is in no
// list gives -1, so that BuildComCfg keeps it instead of replacing it with the default.
TComCfg ParseComCfg(const QString &text);

// The configurator's writer: "baud=.. parity=.. data=.. stop=.. xon=.. odsr=.. octs=.. dtr=..
// rts=.. idsr=..". A key whose index is outside its list keeps its value from previous (or,
// when previous has none, the key's default), so no word is ever written empty.
QString BuildComCfg(const TComCfg &cfg, const QString &previous = QString());

// The importer's reader, with "ack": a missing or unknown value gives the key's default.
TComCfg ParseSerialSettings(const QString &text);
