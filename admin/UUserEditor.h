#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QSqlDatabase;
class TCustomIniStore;

// The user editor of the administration window without its widgets: how a UserRecord is
// shown and how the record to write is built.

// Codes with a check box on the page, in the order the editor writes them.
const QStringList &UserEditorShownCodes(); // KT KU KN KX SE PF WS
// Codes without a check box: their state is carried over from the record shown last.
const QStringList &UserEditorHeldCodes(); // VS PR NK ND NE NG

struct TUserEditorView
{
    QMap<QString, bool> codes; // every shown and held code
    QString tariffs; // "1,2"; empty for none
    QString statistics; // "3,4"; empty for none (the E of SE is not a script)
    QString language; // field 2 as stored; empty when missing
};

// What the editor shows for a stored record value.
TUserEditorView ShowUserRecord(const QString &value);

// An edit of tariff or statistics numbers: only digits, commas and blanks; anything else
// (a ";" would split the record, other text ends up in SQL lists) is refused.
bool IsNumberListText(const QString &text);

// Field 1 as the editor writes it: the codes that are on in the order of the shown codes,
// then the held codes, each followed by ","; then "T<n>," for each tariff; then "S<n>"
// joined by ",". The numbers of a list are separated by commas or blanks.
QString BuildRightsField(const QMap<QString, bool> &codes, const QString &tariffs, const QString &statistics);

// The whole record: field 0, field 1 and, when a language is chosen, ";" + language.
// An empty typed password keeps the stored field 0 of an existing user; for a new user it
// stays empty (such a user cannot log in).
QString BuildUserRecord(
    const QString &typedPassword, const QString *storedValue, const QString &rightsField, const QString &language);

enum class TUserDeleteRefusal { None, LoggedIn, LastUserAdmin };

// Why a user must not be deleted: the logged-in user (that would lock the administration
// out mid-session), or the last user holding KU (nobody could manage users any more).
// Names compare as the settings store's keys do: without regard to the letter case of a to z
// and to trailing blanks.
TUserDeleteRefusal UserDeleteRefusal(const TCustomIniStore &settings, const QString &name, const QString &loggedIn);

// A save of the user editor. shownValue is the record as the editor read it when it showed
// this user; without it (a new name typed, no user shown) the whole record is built from the
// editor as it stands.
struct TUserEdit
{
    QString name;
    QString typedPassword;
    QMap<QString, bool> codes; // every shown and held code
    QString tariffs;
    QString statistics;
    QString language;
    std::optional<QString> shownValue;
};

enum class TUserSaveResult { Saved, Failed, LastUserAdmin };

// The record to store for an edit of a user whose stored record is now `stored` (nullptr
// when there is none): what the editor changed against the record it showed is applied to
// the stored one, so that a right another workstation granted or removed since stays as it
// is unless this editor changed that same right too. The password is kept unless one was
// typed; KB and KA are dropped as by every save of the editor.
QString MergeUserRecord(const TUserEdit &edit, const QString *stored);

// Whether another user than name holds KU.
bool OtherUserAdminExists(const TCustomIniStore &settings, const QString &name);

// Writes the user's record (MergeUserRecord against the record stored at that moment, read
// and written in one transaction on db when it is open, tried again when another
// workstation wrote between). Refused when the save would take KU from the last user who
// holds it: nobody could manage users any more.
TUserSaveResult SaveUserRecord(TCustomIniStore &settings, const QSqlDatabase *db, const TUserEdit &edit);
