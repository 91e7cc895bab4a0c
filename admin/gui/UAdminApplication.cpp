/*
 * Delivers every event through QApplication::notify and turns any exception that escapes it into a
 * message for the error handlers, or for the log when none takes it; the event then counts as
 * unhandled.
 */
#include "UAdminApplication.h"

#include "UAdminProgram.h"
#include "UCfg.h"
#include "UErrorHandlers.h"

#include <exception>

TAdminApplication::TAdminApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TAdminApplication::notify(QObject *receiver, QEvent *event)
{
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unbekannter Fehler");
    }
    if (!ReportUnhandledError(message))
        WriteLog(ErrorLogLine(message));
    return false;
}
