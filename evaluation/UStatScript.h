#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TCustomIniStore;
class TDataModule_Hosp_Arvelo;

// One statistic of "statist.ini": a section named after the script.
struct TStatisticsScript
{
    QString Name;
    QString Group;
    QString Long;
    QString Rights;
    QString Input[5]; // "control;label;caption;default", empty when the row has no control
    bool Chart = false; // key "3D"
    bool PrintHeader = false; // key "PrintHeader"
    QStringList Sql; // SQL1, SQL2, ... up to the first missing number
    QStringList Headers; // Kopffeld1, Kopffeld2, ...
};

// unknownGroup is the (translated) group of a script without "Group".
TStatisticsScript ReadStatisticsScript(const TCustomIniStore &store, const QString &name, const QString &unknownGroup);
// Erases the section of script.Name and writes it anew; SQL and header lines are stored
// trimmed, empty ones skipped, numbered without gaps. False when a write did not take effect
// (the caller runs it in a transaction to keep the old section then).
bool WriteStatisticsScript(TCustomIniStore &store, const TStatisticsScript &script);

// WriteStatisticsScript with all keys or none: on the settings table, with dm, inside a
// transaction that a failed write or commit rolls back, so that the script stays as it was
// stored. False then; why receives the commit's error (the failed writes went to the SQL
// error log).
bool SaveStatisticsScript(
    TCustomIniStore &store, const TStatisticsScript &script, TDataModule_Hosp_Arvelo *dm, QString *why = nullptr);

// True when some number of the ","-list rights (up to its first empty field) appears as
// ",S<n>," in userRights.
bool HasStatisticRight(const QString &rights, const QString &userRights);

struct TStatisticsGroup
{
    QString Name;
    QStringList Scripts; // the scripts the user may see, in the store's order
};
// The groups in the order the tree shows them (descending, ignoring letter case).
QList<TStatisticsGroup> BuildStatisticsTree(
    const TCustomIniStore &store, const QString &userRights, const QString &unknownGroup);

// The values of the date macros of a default for the given day, in ScriptDateMacroNames order.
QStringList ScriptDateMacroNames();
QStringList ScriptDateMacroValues(const QDate &today);
QString ExpandScriptDateMacros(const QString &text, const QDate &today);

// How an input is put into a text. Sql knows string literals: inside one the input's
// apostrophes are doubled; outside one only a number or a ","-list of numbers is allowed.
enum class TPlaceholderMode { Sql, Text };

// Replaces "@Edit_Script<k>@" (k one or two digits) by inputs[k - 1] ("" when there is no
// such input). False with a message when an input may not stand where its placeholder is;
// then result is unchanged.
bool ExpandScriptPlaceholders(
    const QString &text, const QStringList &inputs, TPlaceholderMode mode, QString *result, QString *error = nullptr);

// Header lines also know "@aktDate@" and "@aktTime@".
QString ExpandHeaderLine(const QString &text, const QStringList &inputs, const QDateTime &now);

// The editor's checks; each failing one adds its (untranslated) message.
struct TScriptEditorEntries
{
    QString Name;
    bool NewGroup = true; // item 0 of the group choice
    QString ExistingGroup;
    QString NewGroupName;
    QString Rights;
    QString Controls[5]; // "Edit_Script<n>", "DateTimePicker_Script<n>" or empty
    QString Captions[5];
    QString Defaults[5];
    QString Long;
    bool Chart = false;
    bool PrintHeader = false;
    QString SqlText; // the memo's text, lines ended by CR LF
    QString HeaderText;
};
QStringList ValidateScriptEntries(const TScriptEditorEntries &entries);
// The script the editor writes for its entries (the name as typed, not trimmed); rows
// without a control get no input.
TStatisticsScript ScriptFromEditorEntries(const TScriptEditorEntries &entries);

// What the editor tells the user who saved a script the list will not show them (their rights
// lack every statistic number of rights); empty when they see it.
QString HiddenScriptNotice(const QString &name, const QString &rights, const QString &userRights);
