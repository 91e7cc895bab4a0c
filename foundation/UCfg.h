#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// ---------------------------------------------------------------------------------------
// Program folder and command line

// Folder of the running program with a trailing "/": $QUORPBX_HOME when set, else the
// executable's folder.
QString ProgramDir();

// Command-line switch: arguments after Qt took its own options; "/I=3", "-i=3". The
// character after the name is skipped unchecked, and a name also matches the start of a
// longer switch; the first matching argument wins.
bool GetParamValue(
    const QString &name, QString *value, const QString &switchChars = QStringLiteral("-/"), bool ignoreCase = true);
// The same over a given argument list (element 0 is the program and is skipped).
bool GetParamValue(const QStringList &args, const QString &name, QString *value,
    const QString &switchChars = QStringLiteral("-/"), bool ignoreCase = true);
// Every local user may read a process's command line (/proc/<pid>/cmdline, ps): blanks, in the
// program's own argument memory, the value of each switch GetParamValue would match for name (the
// password switch "P"), keeping the switch itself ("/P="). GetParamValue still gives the value.
// Call in main right after the application object took its own options out of argv.
void HideParamValue(int argc, char **argv, const QString &name, const QString &switchChars = QStringLiteral("-/"));

// The import module the switch /I= names, read alike by the importer and the configurator: a
// whole number from 1 to MaxModuleNumber (blanks around it, a leading "+" and leading zeros
// allowed). Gives its plain form ("02" and "+2" give "2"), so that both programs use the same
// sections; for anything else an empty text and, in *error, a message naming what was given.
constexpr int MaxModuleNumber = 9999;
QString ModuleNumberOf(const QString &switchText, QString *error = nullptr);

// ---------------------------------------------------------------------------------------
// The one cp1252 codec of all file readers and writers. Bytes 0x81, 0x8D, 0x8F, 0x90 and
// 0x9D have no cp1252 character and map to the code points of the same value, so every
// byte sequence survives a round trip. Characters without a cp1252 byte become "?".
QByteArray ToCp1252(const QString &text);
QString FromCp1252(const QByteArray &bytes);
// cp1252, or UTF-8 when the bytes begin with a UTF-8 byte order mark (which is not part of
// the text).
QString FromCp1252OrMarkedUtf8(const QByteArray &bytes);

// Lines of a text file: cp1252, split at CR LF, LF or CR; a final line end adds no empty
// line. Load gives false (list untouched) when the file does not open.
QStringList SplitTextLines(const QString &text);
bool LoadStringsFromFile(const QString &path, QStringList &list);
// Writes every line followed by CR LF through SaveBytesToFile (UFileSave.h): the old file stays
// as it was unless the new one is complete; false, with the reason, when it could not be saved.
bool SaveStringsToFile(const QString &path, const QStringList &list, QString *reason = nullptr);

// ---------------------------------------------------------------------------------------
// Logs. Files lie relative to the working directory ("Log/..."); lines end with CR LF and
// are cp1252. Text that finds no file waits in memory (capped: the oldest text is dropped
// behind a marker line) and goes to "./faillog.log" at the next chance or at program exit.

// "dd.mm.yyyy hh:nn:ss", independent of the locale.
QString NowText();

void WriteLog(const QString &text);
void WriteLogFile(const QString &name, const QString &text);
// False only when the file opened but the write failed; an unopened file buffers the text.
bool AppendToFile(const QString &path, const QByteArray &bytes);
void AppendDailyLog(const QByteArray &bytes);
void FlushFailLog();
// "Log/quorPBX<yyyymmdd>.log" of today.
QString DailyLogFile();

// Text still waiting in memory, and the bound of each buffer in bytes (default 4 MiB).
QByteArray PendingDailyLog();
QByteArray PendingFailLog();
void DiscardLogBuffers();

// Appends one stamped line to path (e.g. DailyLogFile()) and says it on stderr, without the
// buffers above, which belong to the main thread: for a watcher thread that reports while the
// main thread hangs. The file is synced, so that the line survives the program ending at once.
void WriteLogLineFromThread(const QString &path, const QString &text);
void SetLogBufferLimit(qsizetype bytes);

// ---------------------------------------------------------------------------------------
// Text and number helpers (pure)

// Field n (0-based) of text split at every sep; empty fields count; empty when n is out of range.
QString GetToken(const QString &text, int n, const QString &sep);
// Every occurrence, left to right, without scanning inserted text again; empty search: no change.
QString ReplaceAll(const QString &text, const QString &search, const QString &replacement);
// Pairs in order; each search replaced until it no longer occurs (rescanning from the start),
// or in one left-to-right pass when its replacement contains it. Missing replacements remove.
QString ReplaceMulti(const QString &text, const QStringList &searches, const QStringList &replacements);
QString TrimCharLeft(const QString &text, QChar c);
QString TrimCharRight(const QString &text, QChar c);
QString TrimChar(const QString &text, QChar c);
QString PadLeft(const QString &text, QChar c, int length);
QString PadRight(const QString &text, QChar c, int length);
// "5" -> "0,05", "-5" -> "-0,05", "12345" -> "123,45".
QString CentsToStr(const QString &cents);
// "0999" -> "1000", "99" -> "100", "" -> "1". Only the trailing digits count, and they widen
// rather than carry into what stands before them: "RE-9999" -> "RE-10000", "2026-999" ->
// "2026-1000", "RE-" -> "RE-1".
QString IncDigitString(const QString &digits);
// Nearest integer, halves to the even neighbour; throws std::range_error outside 32 bits.
int RoundToInt(double value);
std::optional<int> TryRoundToInt(double value);
// The integer parser of the system: optional leading blanks, an optional sign, decimal
// digits, nothing after; within 32 bits.
std::optional<int> ParseInt(const QString &text);
// The tariff number of a tariff list item ("3 - Patient ..."): the text before the first blank;
// nullopt for the empty item.
std::optional<int> TariffOfComboText(const QString &text);
int StrToIntDef(const QString &text, int def);
bool IsInteger(const QString &text);
QString CommaToPoint(const QString &text);
// position is 1-based; out of range leaves the text unchanged.
QString DeleteCharAt(const QString &text, int position);
// n characters of [a-zA-Z0-9] from the operating system's cryptographic source.
QString RandomCode(int n);
// "-1" when the file does not exist; for the running program its application version as
// four numbers; empty for any other file (Linux files carry no version resource).
QString FileVersionText(const QString &file);

// Waits more than ms milliseconds while the program keeps painting and handles posted
// events. Timers, user input and socket notifiers are held back until the wait ends, so a
// caller's own timer or click handler cannot run inside it (lock retries call this).
void WaitMs(int ms);

// ---------------------------------------------------------------------------------------
// Typing aid of a "dd.mm.yyyy" edit, without the widget: one step on the text and caret
// after a change. The widget wrapper is AutoFormatDateEdit (foundation/gui).
struct DateEditStep
{
    bool changed = false;
    QString text;
    int caret = 0;
    int selStart = -1; // selection to set after the caret, -1 for none
    int selLength = 0;
};
DateEditStep FormatDateEditText(const QString &text, int caret, int currentYear);

// ---------------------------------------------------------------------------------------
// Invoice archive: files "<yyyymmdd>_<invoice number>.BRE" (itemised lists ".EVN") lie in ProgramDir +
// InvoiceSubdir + the invoice number without its last three digits + "/".
extern QString InvoiceSubdir; // "Rechnung/"
// Folder part for a name: letters and digits only, else "./".
QString InvoiceArchiveFolder(const QString &name);
// Empty when the name is not a plain file name.
QString InvoiceArchivePath(const QString &name);
// Why an invoice number cannot stand in its archive file name (and in RECHNUNG.RECHNR): a
// German sentence; empty when it can.
QString InvoiceNumberFault(const QString &number);
// A missing file empties the list. Files are cp1252, or UTF-8 behind a byte order mark.
bool LoadInvoiceArchive(const QString &name, QStringList &list);
// Creates the archive folders when missing and the file exclusively: an existing file is
// kept and the save fails. error (optional) receives the reason, in German, for the user.
// Written in cp1252 with CR LF; a document with characters cp1252 lacks in UTF-8 behind a
// byte order mark. A line holding a line break is kept as one line (escaped behind a leading
// backslash) and LoadInvoiceArchive gives it back as it was.
bool SaveInvoiceArchive(const QString &name, const QStringList &list, QString *error = nullptr);
