/*
 * Turns record bytes into printable bracketed names and back, and reads and writes the serial
 * parameter text of "key=value" words. CharsToControlNames and ControlNameToChar are the two
 * directions of one naming scheme. The value lists of ComCfgValues are the axis for every value
 * index: ParseComCfg and ParseSerialSettings look words up in them, ComCfgDefault picks indexes in
 * them, and BuildComCfg writes the word at each index back. Only the first ComCfgWrittenKeys keys
 * are ever written.
 */
#include "UComCfg.h"

#include "UCfg.h"

// clang-format off
const char *const ControlCharNames[32] = {
    "0",   "1",   "STX", "ETX",  "EOT", "ENQ",  "ACK", "7",
    "8",   "9",   "LF",  "11",   "12",  "CR",   "14",  "15",
    "DLE", "XON", "18",  "XOFF", "20",  "NACK", "22",  "ETB",
    "24",  "25",  "26",  "ESC",  "28",  "29",   "30",  "31",
};
// clang-format on

namespace {

const QStringList OffOn = { QStringLiteral("off"), QStringLiteral("on") };

// Upper case one character for one, so that positions in the result are positions in the
// text: QString::toUpper turns "ß" into "SS" and would shift every later index.
QString UpperSameLength(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        c = c.toUpper();
    return out;
}

} // namespace

// Each byte below 32 becomes its table name in brackets, e.g. byte 2 gives "<STX>". Each byte from
// 127 up becomes its decimal code, e.g. 200 gives "<200>". Every other byte is copied as it is.
QByteArray CharsToControlNames(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b < 32)
            out += '<' + QByteArray(ControlCharNames[b]) + '>';
        else if (b >= 127)
            out += '<' + QByteArray::number(b) + '>';
        else
            out += ch;
    }
    return out;
}

QString CharsToControlNames(const QString &text)
{
    // The names are plain ASCII, so Latin-1 turns them back exactly.
    return QString::fromLatin1(CharsToControlNames(ToCp1252(text)));
}

QByteArray ControlNameToChar(const QByteArray &name)
{
    if (name.size() < 3 || name.front() != '<' || name.back() != '>')
        return name;
    const QByteArray inner = name.mid(1, name.size() - 2);
    for (int code = 0; code < 32; ++code) {
        // "<16>" is how DLE used to be stored; "<DLE>" is how it is written.
        if (inner == ControlCharNames[code] || (code == 16 && inner == "16"))
            return QByteArray(1, char(code));
    }
    bool ok = false;
    const int code = inner.toInt(&ok);
    // The check that the number's own text equals inner accepts only the written form, so "<0200>"
    // or "<+200>" stay text. A bracketed code from 32 to 126 is also left unchanged.
    if (ok && code >= 127 && code <= 255 && QByteArray::number(code) == inner)
        return QByteArray(1, char(code));
    return name;
}

QString ControlNameToChar(const QString &name)
{
    const QByteArray bytes = ToCp1252(name);
    const QByteArray converted = ControlNameToChar(bytes);
    // When nothing was converted the caller's text is returned as it came, so it never passes
    // through the cp1252 round trip.
    return converted == bytes ? name : FromCp1252(converted);
}

QString GetKeyValue(const QString &text, const QString &key)
{
    if (key.isEmpty())
        return QString();
    // The key may match anywhere, even inside another word. Example: text "baud=9600 parity=E"
    // with key "parity" finds it at index 10. The word runs to the end, giving "parity=E", and the
    // value is "E".
    const int at = UpperSameLength(text).indexOf(UpperSameLength(key));
    if (at < 0)
        return QString();
    int end = text.indexOf(QLatin1Char(' '), at);
    if (end < 0)
        end = text.size();
    const QString word = text.mid(at, end - at);
    const int eq = word.indexOf(QLatin1Char('='));
    if (eq < 0)
        return QString();
    const int next = word.indexOf(QLatin1Char('='), eq + 1);
    // A second '=' ends the value, so "a=b=c" gives "b".
    return word.mid(eq + 1, next < 0 ? -1 : next - eq - 1);
}

int IndexOfText(const QString &value, const QStringList &list, int def)
{
    const QString v = UpperSameLength(value);
    // The loop never stops early, so a later equal entry overrides an earlier one.
    int found = def;
    for (int i = 0; i < list.size(); ++i)
        if (UpperSameLength(list.at(i)) == v)
            found = i;
    return found;
}

QString ComCfgKeyName(int key)
{
    static const char *const names[ComCfgKeyCount]
        = { "baud", "parity", "data", "stop", "xon", "odsr", "octs", "dtr", "rts", "idsr", "ack" };
    return key >= 0 && key < ComCfgKeyCount ? QString::fromLatin1(names[key]) : QString();
}

const QStringList &ComCfgValues(int key)
{
    // One baud list for the configurator and the importer, so that a 38400 line survives
    // loading and saving in the configurator.
    static const QStringList baud = { "110", "150", "300", "600", "1200", "2400", "4800", "9600", "19200", "38400" };
    static const QStringList parity = { "N", "E", "O", "M", "S" };
    static const QStringList data = { "5", "6", "7", "8" };
    static const QStringList stop = { "1", "1,5", "2" };
    static const QStringList none;
    switch (key) {
    case ckBaud:
        return baud;
    case ckParity:
        return parity;
    case ckData:
        return data;
    case ckStop:
        return stop;
    default:
        // Every key after stop is an off/on flag with index 0 for "off". A key outside the range
        // gets an empty list.
        return key > ckStop && key < ComCfgKeyCount ? OffOn : none;
    }
}

int ComCfgDefault(int key)
{
    // These indexes point into the lists of ComCfgValues: 2 is "300" baud, 1 is "E" parity, and 2
    // is "7" data bits. Stop and every flag take index 0.
    switch (key) {
    case ckBaud:
        return 2;
    case ckParity:
        return 1;
    case ckData:
        return 2;
    default:
        return 0;
    }
}

TComCfg ComCfgDefaults()
{
    TComCfg cfg;
    for (int k = 0; k < ComCfgKeyCount; ++k)
        cfg[k] = ComCfgDefault(k);
    return cfg;
}

TComCfg ParseComCfg(const QString &text)
{
    TComCfg cfg;
    for (int k = 0; k < ComCfgKeyCount; ++k) {
        const QString value = GetKeyValue(text, ComCfgKeyName(k));
        cfg[k] = value.isEmpty() ? ComCfgDefault(k) : IndexOfText(value, ComCfgValues(k), -1);
    }
    return cfg;
}

QString BuildComCfg(const TComCfg &cfg, const QString &previous)
{
    QStringList words;
    for (int k = 0; k < ComCfgWrittenKeys; ++k) {
        const QStringList &values = ComCfgValues(k);
        QString value;
        // Example: a baud index of -1 from ParseComCfg with previous "baud=57600" writes
        // "baud=57600" again.
        if (cfg[k] >= 0 && cfg[k] < values.size())
            value = values.at(cfg[k]);
        else
            value = GetKeyValue(previous, ComCfgKeyName(k));
        if (value.isEmpty())
            value = values.at(ComCfgDefault(k));
        words.append(ComCfgKeyName(k) + QLatin1Char('=') + value);
    }
    return words.join(QLatin1Char(' '));
}

TComCfg ParseSerialSettings(const QString &text)
{
    TComCfg cfg;
    for (int k = 0; k < ComCfgKeyCount; ++k)
        cfg[k] = IndexOfText(GetKeyValue(text, ComCfgKeyName(k)), ComCfgValues(k), ComCfgDefault(k));
    return cfg;
}
