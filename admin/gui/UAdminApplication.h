#pragma once

#include <QApplication>

// The administration program's application object. Qt has no hook for errors that no code
// handles, so every event is delivered inside a guard that hands such an error to the error
// handlers in force (ReportUnhandledError); without one the error goes to the daily log.
class TAdminApplication : public QApplication
{
    Q_OBJECT
public:
    TAdminApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
