#pragma once

#include <QString>

#include <functional>

// Errors that no caller handles: the window programs hand them to the handler on top of this
// stack (the administration window's, while the layout designer is open the designer's).
// The database module reports its failed statements here as well.
using TErrorHandler = std::function<void(const QString &message)>;

// Pushes a handler for the scope's lifetime; scopes may end in any order.
class TErrorHandlerScope
{
public:
    explicit TErrorHandlerScope(TErrorHandler handler);
    ~TErrorHandlerScope();
    TErrorHandlerScope(const TErrorHandlerScope &) = delete;
    TErrorHandlerScope &operator=(const TErrorHandlerScope &) = delete;

private:
    int m_id;
};

// Hands the message to the top handler; false when there is none. A report made while a
// handler runs (its own statements may fail) is handled after it returns, not inside it.
bool ReportUnhandledError(const QString &message);
