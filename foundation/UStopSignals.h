#pragma once

#include <QString>

#include <functional>
#include <memory>

// How every program ends on SIGTERM and SIGINT: the signal handler only notes the signal and
// writes a byte into a pipe; onStop then runs in the Qt main thread, where the program ends
// the way its own close does (the importer after the record under way).
//
// The Firebird client installs handlers of its own for both signals when it connects, which
// would drop the connection in the middle of a statement; ReinstallStopSignals puts ours back
// and is called after every connection (TDataModule_Hosp_Arvelo::ConnectTo does it).

// Installs the handlers. Called once before the QCoreApplication is made (the earliest a
// signal is caught) and again with the application and onStop; a later call replaces onStop.
void InstallStopSignals(std::function<void(int signal)> onStop);
// Makes our handler the one of SIGTERM and SIGINT again; nothing before InstallStopSignals.
void ReinstallStopSignals();
// Whether our handler is installed for both signals (a connection may have replaced it).
bool StopSignalsInstalled();
// Set from the moment a signal arrives: loops in the main thread look at it between two
// steps, since onStop can only run once the event loop runs again.
bool StopRequested();
// The signal that asked to stop; 0 while none did.
int StopSignal();

// While it lives, a thread of its own ends the program with exitCode when a stop signal came
// and the main thread's call under way has not come back graceMs later: a wait inside the
// Firebird client that nothing else ends (an attach beside a program stopped on the embedded
// set-up). The line note() gives (called on that thread) goes to the daily log and stderr
// first. Our handlers are put back should the client replace them meanwhile.
class TStopDuringCall
{
public:
    explicit TStopDuringCall(std::function<QString()> note, int exitCode = 1, int graceMs = 2000);
    ~TStopDuringCall();
    TStopDuringCall(const TStopDuringCall &) = delete;
    TStopDuringCall &operator=(const TStopDuringCall &) = delete;

private:
    struct TState;
    std::unique_ptr<TState> m_state;
};
