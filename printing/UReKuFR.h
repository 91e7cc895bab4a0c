#pragma once

#include "UPrintDevice.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

// The print engine: turns a stream of print commands into pages. The caller sets
// FormFileName, DoPrint and DoPreview, then sends command 0 (begin), any number of 2 (group
// header), 3 (item row) and 4 (sum row), and 5 (end). Everything drawn is recorded in
// PageCommandList as lines in 1/10 mm from the top left of the printable area:
//   "B"                       first line of a document
//   "F name;size;styles"      font of the following texts (styles: any of B, I, U, S)
//   "T text;x;y"              a text by its top left corner
//   "N"                       next page; an "F" comes again before its first text
//   "E"                       last line
// At command 5 the list is archived and printed (DoPrint) and/or previewed (DoPreview).
// One document at a time, main thread only.

// One print command. The engine copies it; the caller may reuse it.
struct tPrintRec
{
    enum Command : quint8 { BeginDocument = 0, GroupHeader = 2, ItemRow = 3, SumRow = 4, EndDocument = 5 };
    quint8 Command = BeginDocument;
    std::array<QString, 32> Texts;
    std::array<double, 32> Values {};
};

// The 44 macro names, replaced in constants, headers and table cells in this order.
extern const std::array<QString, 44> PrintMacros;

// Layout of the next document (full path), set before command 0.
extern QString FormFileName;
// Read at command 5; the engine never resets them.
extern bool DoPrint;
extern bool DoPreview;
// The document being recorded; cleared at command 0 and after command 5.
extern QStringList PageCommandList;

// A conversion the document cannot go on without failed ([Anschrift] value or invoice date
// not usable, a paper source outside 0 .. 65535); the message says which.
class EPrintConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The layout named by FormFileName is missing, or was refused as damaged (TEngineLayout::Error):
// the message names the file (and the section and key). Thrown by command 0 before anything is
// drawn.
class EPrintLayoutError : public EPrintConversionError
{
public:
    using EPrintConversionError::EPrintConversionError;
};

// Executes one command on the current document. result is 0, and 1 after command 5 when the
// printer replay met an empty line. Conversion errors of command 0 throw
// EPrintConversionError, a refused layout EPrintLayoutError; a failed archive save or print is
// reported to the user through the prompter (the document is then not printed) and does not throw.
void ProcessPrintRec(const tPrintRec &rec, int &result);

// After command 5: the user closed its preview asking for no more previews of this run.
bool PreviewEndedRun();

// Replaces the 44 macros in text with their values, name by name in table order.
QString ExpandPrintMacros(const QString &text, const std::array<QString, 44> &values);
// The current macro values (valid between command 0 and command 5).
const std::array<QString, 44> &MacroValues();

// The measuring surface of a document. By default the chosen printer (or the PDF writer
// when the system has no printer); tests install a device with fixed metrics. The factory is
// called at every command 0; the device lives until command 5.
using TMeasuringDeviceFactory = std::function<std::unique_ptr<TPrintDevice>()>;
void SetMeasuringDeviceFactory(TMeasuringDeviceFactory factory);
