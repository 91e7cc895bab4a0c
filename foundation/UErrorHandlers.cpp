/*
 * Keeps a process-wide stack of handlers in g_handlers, each tagged with an id so that a scope
 * removes its own entry wherever it sits. ReportUnhandledError calls the last one pushed.
 * g_handling and g_pending queue reports raised during a handler until that handler returns. The
 * globals carry no lock.
 */
#include "UErrorHandlers.h"

#include <QList>
#include <QQueue>

#include <utility>

namespace {
struct Entry
{
    int id;
    TErrorHandler handler;
};
QList<Entry> g_handlers;
int g_nextId = 1;
bool g_handling = false;
QQueue<QString> g_pending;
// A handler whose every run reports a new error must not keep the program busy forever.
constexpr int MaxQueuedReports = 100;
} // namespace

TErrorHandlerScope::TErrorHandlerScope(TErrorHandler handler)
    : m_id(g_nextId++)
{
    g_handlers.append({ m_id, std::move(handler) });
}

TErrorHandlerScope::~TErrorHandlerScope()
{
    for (qsizetype i = 0; i < g_handlers.size(); ++i) {
        if (g_handlers.at(i).id == m_id) {
            g_handlers.removeAt(i);
            break;
        }
    }
}

bool ReportUnhandledError(const QString &message)
{
    if (g_handlers.isEmpty())
        return false;
    if (g_handling) {
        // Past 100 queued reports further ones are dropped, so a handler that reports a new error
        // on each run cannot loop forever.
        if (g_pending.size() < MaxQueuedReports)
            g_pending.enqueue(message);
        return true;
    }
    // The destructor also runs when a handler throws, so the flag and queue are reset for the next
    // report.
    struct Busy
    {
        Busy() { g_handling = true; }
        ~Busy()
        {
            g_pending.clear();
            g_handling = false;
        }
    } busy;
    QString next = message;
    for (;;) {
        // A handler may have ended the last scope; the queued messages are then dropped by Busy.
        if (g_handlers.isEmpty())
            break;
        // A copy: the handler may end its own scope.
        const TErrorHandler handler = g_handlers.last().handler;
        handler(next);
        if (g_pending.isEmpty())
            break;
        next = g_pending.dequeue();
    }
    return true;
}
