#pragma once

#include <QString>

class TCustomIniStore;

// Users of both window programs: one key per user in section "User" of "hospital.ini",
// the value "<password>;<rights>;<language>".
struct UserRecord
{
    QString password; // field 0: a salted hash ("$pbkdf2-sha256$..."), or the old scrambled hex text
    QString rights; // field 1: codes separated by ","
    QString language; // field 2: "DEU" when missing or empty

    static UserRecord Parse(const QString &value);
    QString Text() const;
};

// Set after a successful log-in.
extern QString UserName;
extern QString UserRights; // "," + field 1 + ",": every code framed by commas

// Rights of a comma-framed rights text.
bool HasRight(const QString &rights, const QString &code);
bool HasRightPrefix(const QString &rights, const QString &letters);
// The entries beginning with letter, letter removed, joined by ","; "-1" when none.
QString RightsByKind(const QString &rights, QChar letter);
// Tariff numbers as a list for SQL: only whole numbers are kept; "-1" when none.
QString TariffRights(const QString &rights);
QString StatisticRights(const QString &rights);

// The old reversible protection of passwords; still needed to check records written with it.
QString ScrambleText(const QString &key, const QString &text);

// The protected form every new or changed password is stored in: a salted PBKDF2-HMAC-SHA256
// hash behind the marker PasswordHashMarker (free of ";" and ",").
extern const char PasswordHashMarker[];
QString ProtectPassword(const QString &password);
QByteArray Pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);
bool IsHashedPassword(const QString &stored);

// True when the typed password matches the stored field 0 (hash or old scramble with key).
// An empty typed password, or an empty stored field, never matches.
bool CheckUserPassword(const QString &stored, const QString &typed, const QString &passwordKey);

// PasswordKey: an installation setting of both window programs, kept in the file
// PasswordKeyFileName in the program folder (first line, cp1252), not in the database.
extern const char PasswordKeyFileName[];
extern const char DefaultPasswordKey[];
QString ReadPasswordKey(const QString &programDir);

// The name of the last log-in, kept per user beside the stored connection values
// (TDataModule_Hosp_Arvelo::StoredValuesFile). Errors are not reported.
QString ReadLastLoginName();
void WriteLastLoginName(const QString &name);

// The log-in check of both window programs on the users of the settings store.
class TUserLogin
{
public:
    TUserLogin(TCustomIniStore &settings, const QString &passwordKey);

    // Checks name and password; a record in the old scheme is rewritten as a hash on success.
    // Failures are written to the daily log with the name and the time, never the password.
    bool Check(const QString &name, const QString &password, UserRecord *record = nullptr);
    // Check, then sets UserName and UserRights and returns the user's language.
    bool LogIn(const QString &name, const QString &password, QString *language = nullptr);

private:
    TCustomIniStore &m_settings;
    QString m_key;
};
