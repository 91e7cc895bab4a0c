#pragma once

#include <QString>

#include <functional>

class TUserLogin;

// Asks for name and password; false when the dialog was cancelled.
using TAskLogin = std::function<bool(QString *name, QString *password)>;

// The log-in loop of the configurator: asks until name and password match, telling the
// user "Name oder Paßwort falsch." after each miss. False when the user cancelled.
// language receives the user's language ("DEU" when the record has none).
bool ConfiguratorLogIn(
    TUserLogin &login, const TAskLogin &ask, const std::function<QString(const QString &)> &tr, QString *language);

// The whole program: connection, configuration, log-in, window. Returns the exit code.
int RunConfigurator();
