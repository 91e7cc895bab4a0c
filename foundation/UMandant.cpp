/*
 * Handles user log-in against the settings section "User". There each key is a user name and its
 * value is "password;rights;language". A stored password is either a PBKDF2-SHA256 string starting
 * with PasswordHashMarker or the older reversible scramble keyed by the password key. Check
 * accepts both and rewrites an old-scheme record as a hash once the typed password matches. LogIn
 * then sets the globals UserName and UserRights, the latter wrapped in commas for HasRight.
 * Helpers extract rights of one kind, and the last log-in name is kept in the stored-values INI
 * file.
 */
#include "UMandant.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UIniStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>

QString UserName;
// Set by LogIn as ",r1,r2,": the outer commas let HasRight match whole entries.
QString UserRights;

const char PasswordHashMarker[] = "$pbkdf2-sha256$";
const char PasswordKeyFileName[] = "passwordkey.cfg";
const char DefaultPasswordKey[] = "quorPBX#10";

namespace {
const QString UserSection = QStringLiteral("User");
// Used for new hashes only; CheckHashed takes the count from the stored string, so changing it
// leaves existing hashes valid.
constexpr int HashIterations = 120000;
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;

// Every byte is compared whatever the first difference, so the time taken does not show how many
// leading bytes matched.
bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

bool CheckHashed(const QString &stored, const QString &typed)
{
    // After the marker the stored form is "iterations$salt$hash", salt and hash in base64, which
    // must split into exactly three parts.
    const QStringList parts = stored.mid(int(qstrlen(PasswordHashMarker))).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts.at(0).toInt(&ok);
    // The upper bound keeps a record with a huge count from making one check run for minutes.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(1).toLatin1());
    const QByteArray hash = QByteArray::fromBase64(parts.at(2).toLatin1());
    if (salt.isEmpty() || hash.isEmpty())
        return false;
    // The derived length follows the stored hash, so hashes of any length check.
    return SameBytes(Pbkdf2Sha256(typed.toUtf8(), salt, iterations, int(hash.size())), hash);
}

// The work of a check against a stored hash, done where there is no hash to check against (an
// unknown name, an empty record, a record of the old scheme), so that the time a failed log-in
// takes does not tell which names exist.
void SpendHashCheck(const QString &typed)
{
    // A fixed salt suffices since the result is discarded; the same iterations and length give the
    // cost of a real check.
    static const QByteArray salt(SaltBytes, '\x5a');
    (void)Pbkdf2Sha256(typed.toUtf8(), salt, HashIterations, HashBytes);
}

// Names come from the keyboard; keep one log line per event.
QString LogSafe(const QString &text)
{
    QString s = text;
    for (QChar &c : s) {
        // Control characters, newline included, become spaces.
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    }
    return s;
}
} // namespace

UserRecord UserRecord::Parse(const QString &value)
{
    // Missing fields become empty and an empty language becomes "DEU". Example: "x;,A1,;" gives
    // password "x", rights ",A1," and language "DEU".
    const QStringList f = value.split(QLatin1Char(';'));
    UserRecord r;
    r.password = f.value(0);
    r.rights = f.value(1);
    r.language = f.value(2);
    if (r.language.isEmpty())
        r.language = QStringLiteral("DEU");
    return r;
}

QString UserRecord::Text() const
{
    return password + QLatin1Char(';') + rights + QLatin1Char(';') + language;
}

bool HasRight(const QString &rights, const QString &code)
{
    // Expects rights wrapped in commas as UserRights is. For ",A1,A12,", code "A1" matches only
    // the whole entry A1.
    return rights.contains(QLatin1Char(',') + code + QLatin1Char(','));
}

bool HasRightPrefix(const QString &rights, const QString &letters)
{
    // Matches any entry that begins with the letters.
    return rights.contains(QLatin1Char(',') + letters);
}

QString RightsByKind(const QString &rights, QChar letter)
{
    QStringList out;
    for (const QString &entry : rights.split(QLatin1Char(','))) {
        if (!entry.isEmpty() && entry.at(0) == letter)
            out.append(entry.mid(1));
    }
    // With no entry of that kind the result is "-1", so the list is never empty.
    return out.isEmpty() ? QStringLiteral("-1") : out.join(QLatin1Char(','));
}

QString TariffRights(const QString &rights)
{
    // The list ends up inside SQL "in (...)" lists: only whole numbers may pass.
    QStringList out;
    for (const QString &entry : rights.split(QLatin1Char(','))) {
        // Unlike RightsByKind, entries are parsed and rewritten as numbers. Example: ",T3,Tx,T07,"
        // gives "3,7".
        if (entry.size() < 2 || entry.at(0) != QLatin1Char('T'))
            continue;
        bool ok = false;
        const int n = entry.mid(1).toInt(&ok);
        if (ok)
            out.append(QString::number(n));
    }
    return out.isEmpty() ? QStringLiteral("-1") : out.join(QLatin1Char(','));
}

QString StatisticRights(const QString &rights)
{
    return RightsByKind(rights, QLatin1Char('S'));
}

QString ScrambleText(const QString &key, const QString &text)
{
    // The records were scrambled over the bytes of the 8-bit Windows code page.
    QByteArray k = ToCp1252(key);
    // Padded with spaces to whole 4-byte words, which are XORed little-endian into one 32-bit
    // start state.
    while (k.size() % 4 != 0)
        k.append(' ');
    quint32 state = 0;
    for (qsizetype i = 0; i < k.size(); i += 4) {
        state ^= quint32(quint8(k.at(i))) | quint32(quint8(k.at(i + 1))) << 8 | quint32(quint8(k.at(i + 2))) << 16
            | quint32(quint8(k.at(i + 3))) << 24;
    }
    const QByteArray bytes = ToCp1252(text);
    QByteArray out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        // The state steps once per byte and its top byte is XORed into the text byte. The output
        // is uppercase hex, two characters per byte, which CheckUserPassword compares exactly.
        state = state * 134775813u + 1u;
        out.append(char(quint8(b) ^ quint8(state >> 24)));
    }
    return QString::fromLatin1(out.toHex().toUpper());
}

QByteArray Pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    QByteArray out;
    // Each 32-byte block i starts from HMAC(password, salt + i as 4 big-endian bytes). Each
    // further round hashes the previous result and XORs it in. The blocks are joined and cut to
    // length: 32 bytes need one block, 40 need two and drop 24 bytes.
    for (quint32 block = 1; out.size() < length; ++block) {
        QByteArray msg = salt;
        msg.append(char(block >> 24)).append(char(block >> 16)).append(char(block >> 8)).append(char(block));
        mac.reset();
        mac.addData(msg);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = char(t.at(j) ^ u.at(j));
        }
        out += t;
    }
    return out.left(length);
}

bool IsHashedPassword(const QString &stored)
{
    return stored.startsWith(QLatin1String(PasswordHashMarker));
}

QString ProtectPassword(const QString &password)
{
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    // The salt is filled as 32-bit words, so SaltBytes must stay a multiple of 4.
    QRandomGenerator::system()->generate(
        reinterpret_cast<quint32 *>(salt.data()), reinterpret_cast<quint32 *>(salt.data() + salt.size()));
    const QByteArray hash = Pbkdf2Sha256(password.toUtf8(), salt, HashIterations, HashBytes);
    // The form is marker, iterations, "$", base64 salt, "$", base64 hash: the three parts
    // CheckHashed splits.
    return QLatin1String(PasswordHashMarker) + QString::number(HashIterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

bool CheckUserPassword(const QString &stored, const QString &typed, const QString &passwordKey)
{
    // An empty typed or stored password never matches, so a record without a password cannot be
    // opened with an empty one.
    if (typed.isEmpty() || stored.isEmpty())
        return false;
    if (IsHashedPassword(stored))
        return CheckHashed(stored, typed);
    // Old scheme: the typed password is scrambled with the same key and compared with the stored
    // hex.
    return ScrambleText(passwordKey, typed) == stored;
}

QString ReadPasswordKey(const QString &programDir)
{
    // programDir is joined without a separator, so it must end in one.
    QFile f(programDir + QLatin1String(PasswordKeyFileName));
    if (f.open(QIODevice::ReadOnly)) {
        // An editor may have saved the file as UTF-8 behind a byte-order mark: the mark is no
        // part of the key.
        const QString line = SplitTextLines(FromCp1252OrMarkedUtf8(f.readAll())).value(0);
        if (!line.isEmpty())
            return line;
    }
    // A missing or unreadable file, or an empty first line, gives the built-in key.
    return QString::fromLatin1(DefaultPasswordKey);
}

QString ReadLastLoginName()
{
    return QSettings(TDataModule_Hosp_Arvelo::StoredValuesFile(), QSettings::IniFormat)
        .value(QStringLiteral("LastLoginName"))
        .toString();
}

void WriteLastLoginName(const QString &name)
{
    QSettings s(TDataModule_Hosp_Arvelo::StoredValuesFile(), QSettings::IniFormat);
    s.setValue(QStringLiteral("LastLoginName"), name);
}

TUserLogin::TUserLogin(TCustomIniStore &settings, const QString &passwordKey)
    : m_settings(settings)
    , m_key(passwordKey)
{
}

bool TUserLogin::Check(const QString &name, const QString &password, UserRecord *record)
{
    // An empty name reads no record, so it never matches.
    const QString value = name.isEmpty() ? QString() : m_settings.ReadString(UserSection, name, QString());
    UserRecord r = UserRecord::Parse(value);
    const bool matches = !value.isEmpty() && CheckUserPassword(r.password, password, m_key);
    // Whenever no stored hash was checked (unknown name, empty record, old scheme), a hash's work
    // is spent anyway. Failing attempts thus take about the same time whether or not the name
    // exists.
    if (!password.isEmpty() && !IsHashedPassword(r.password))
        SpendHashCheck(password);
    if (!matches) {
        WriteLog(NowText() + QStringLiteral(" Anmeldung fehlgeschlagen. Name: ") + LogSafe(name));
        return false;
    }
    if (!IsHashedPassword(r.password)) {
        // Move the user off the reversible scheme now that the plain password is at hand.
        UserRecord upgraded = r;
        upgraded.password = ProtectPassword(password);
        // The value is rebuilt from the stored fields rather than Text(), so an empty language
        // stays empty instead of becoming "DEU". A record holding only a password gains an empty
        // rights field: "hash;".
        const QStringList f = value.split(QLatin1Char(';'));
        QStringList rest = f.mid(1);
        if (rest.isEmpty())
            rest.append(QString());
        // If the write fails, log-in still succeeds with the old record, and the upgrade is tried
        // again at the next log-in.
        if (m_settings.WriteString(
                UserSection, name, (QStringList { upgraded.password } + rest).join(QLatin1Char(';'))))
            r = upgraded;
    }
    if (record)
        *record = r;
    return true;
}

bool TUserLogin::LogIn(const QString &name, const QString &password, QString *language)
{
    UserRecord r;
    if (!Check(name, password, &r))
        return false;
    UserName = name;
    // Wrapped in commas so HasRight and HasRightPrefix can match the first and last entries too.
    UserRights = QLatin1Char(',') + r.rights + QLatin1Char(',');
    if (language)
        *language = r.language;
    return true;
}
