#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A real Firebird 3 server (/usr/sbin/firebird) with a root of its own for one test: its own
// firebird.conf (ServerMode = Super, a free RemoteServicePort on 127.0.0.1), its own lock
// folder and its own security database, whose SYSDBA password the fixture chooses. It never
// touches the system's instance, and it is stopped when the fixture goes.
class FirebirdServer
{
public:
    FirebirdServer();
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer &) = delete;
    FirebirdServer &operator=(const FirebirdServer &) = delete;

    // False when the server could not be set up or started (error() says why).
    bool isValid() const { return m_ok; }
    QString error() const { return m_error; }

    // Stops and starts the server process (same root, same port) for tests of lost connections.
    bool start();
    void stop();
    bool isRunning() const { return m_server.state() == QProcess::Running; }

    int port() const { return m_port; }
    QString user() const { return QStringLiteral("SYSDBA"); }
    QString password() const { return m_password; }
    // A folder for database files that the server may write.
    QString dataDir() const;
    // "localhost/<port>:<path>", the form the programs take after /D=.
    QString url(const QString &path) const;
    // The system environment with ISC_USER and ISC_PASSWORD of the fixture's account.
    QProcessEnvironment clientEnvironment() const;
    // The end of the server's own log, for failure messages.
    QString log() const;

private:
    bool setUp();
    bool fail(const QString &why);
    QProcessEnvironment serverEnvironment() const;
    bool portAnswers() const;

    QTemporaryDir m_root;
    QProcess m_server;
    QString m_password;
    QString m_error;
    int m_port = 0;
    bool m_ok = false;
};
