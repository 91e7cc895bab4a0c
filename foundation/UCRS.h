#pragma once

#include "UCRSPlugin.h"

#include <QBitArray>
#include <QLibrary>
#include <QString>

#include <memory>

// A loaded card-reader plug-in. Releasing it calls DeInit and unloads the library.
class TCRS
{
public:
    // Loads the plug-in fileName from programDir, binds its entry points, calls Init with the
    // workstation number, then GetFunctions. Null with a reason when the name is not a bare
    // "crs_*.so" file name, the file is not IsTrustedFile, the library does not load or lacks Init. What Init returns
    // is the plug-in's own affair and no failure.
    static std::unique_ptr<TCRS> Create(
        const QString &fileName, int workstation, const QString &programDir, QString *error = nullptr);
    ~TCRS();
    TCRS(const TCRS &) = delete;
    TCRS &operator=(const TCRS &) = delete;

    // ChangeReaderStatus (1 on, 0 off). Its result is not a failure; a plug-in without the entry
    // point is not called. True: the switch was handed over.
    bool SetReaderStatus(int status);
    // Capabilities 0 to 15 as GetFunctions announced them.
    QBitArray Capabilities() const { return m_capabilities; }

    // Card-reader settings come from the database: only a plain "crs_*.so" name is loaded.
    static bool IsAcceptableName(const QString &fileName);
    // Only code that nobody but root or this program's user can change is run: the file (a link
    // followed), its folder and the folder of the link must belong to one of them and be writable
    // by nobody else. False with the reason otherwise.
    static bool IsTrustedFile(const QString &path, QString *why = nullptr);

private:
    TCRS() = default;

    QLibrary m_library;
    CRS_DeInit_t m_deInit = nullptr;
    CRS_ChangeReaderStatus_t m_changeReaderStatus = nullptr;
    QBitArray m_capabilities { 16 };
};

// The names of the "crs_*.so" files in programDir, joined by CR LF; empty when none.
QString ListCardReaderDlls(const QString &programDir);

// Start-up of the administration program for the settings value CardReader: values not
// beginning with "crs" mean no reader. Otherwise tries the workstation number, then 0,
// and switches the reader on; why a plug-in was refused goes to the daily log. notFound is set when both attempts
// failed (the caller shows "Kartenleser konnte nicht gefunden werden!").
std::unique_ptr<TCRS> StartCardReader(
    const QString &cardReader, const QString &workstation, const QString &programDir, bool *notFound);
// Closing: switch the reader off and release it.
void StopCardReader(std::unique_ptr<TCRS> &reader);
