#pragma once

#include <functional>

// How every program ends on SIGTERM and SIGINT: the signal handler only notes the signal and
// writes a byte into a pipe; onStop then runs in the Qt main thread, where the program ends
// the way its own close does (the importer after the record under way).
//
// The Firebird client installs handlers of its own for both signals when it connects, which
// would drop the connection in the middle of a statement; ReinstallStopSignals puts ours back
// and is called after every connection (TDataModule_Hosp_Arvelo::ConnectTo does it).

// Installs the handlers; needs the QCoreApplication. A later call replaces onStop.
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
