/*
 * Builds and runs a private Firebird server for one test. setUp links the system Firebird files
 * into a temporary root, writes its own firebird.conf and databases.conf around a free loopback
 * port, and creates an embedded security database with a random SYSDBA password. start then
 * launches the server in that root and polls the port until it accepts connections. The
 * constructor runs both in that order and keeps the result in m_ok, while fail records the first
 * reason. serverEnvironment points the engine at the root and its lock folder, and
 * clientEnvironment adds the fixture's credentials.
 */
#include "FirebirdServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <sys/prctl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef QUORPBX_SYSTEM_FIREBIRD_DIR
#define QUORPBX_SYSTEM_FIREBIRD_DIR "/usr/lib/x86_64-linux-gnu/firebird/3.0"
#endif

namespace {
const char *const ServerBinary = "/usr/sbin/firebird";

// A port nobody listens on now: the kernel hands out a free one for port 0.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Returns 0 when no socket can be made or bind or getsockname fails; setUp treats 0 as
    // failure.
    if (s < 0)
        return 0;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    // Binding to port 0 lets the kernel pick a port, and getsockname reads back which one it
    // chose.
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    // True only when the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}
} // namespace

FirebirdServer::FirebirdServer()
{
    // Any nonzero integer value keeps the root, with its configuration, logs and databases, after
    // the test.
    if (qEnvironmentVariableIntValue("QUORPBX_KEEP_TEST_DB"))
        m_root.setAutoRemove(false);
    // Because of &&, start runs only after setUp has succeeded.
    m_ok = setUp() && start();
}

FirebirdServer::~FirebirdServer()
{
    stop();
}

bool FirebirdServer::fail(const QString &why)
{
    m_error = why;
    return false;
}

QString FirebirdServer::dataDir() const
{
    return m_root.filePath(QStringLiteral("data"));
}

QString FirebirdServer::url(const QString &path) const
{
    return QStringLiteral("localhost/%1:%2").arg(m_port).arg(path);
}

QProcessEnvironment FirebirdServer::serverEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), m_root.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_root.filePath(QStringLiteral("lock")));
    // The server's environment carries no caller credentials; only clientEnvironment adds them.
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return env;
}

QProcessEnvironment FirebirdServer::clientEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), user());
    env.insert(QStringLiteral("ISC_PASSWORD"), m_password);
    return env;
}

QString FirebirdServer::log() const
{
    QFile f(m_root.filePath(QStringLiteral("firebird.log")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray all = f.readAll();
    // Only the last 2000 bytes are returned; an unreadable or missing log gives an empty string.
    return QString::fromLocal8Bit(all.right(2000));
}

bool FirebirdServer::setUp()
{
    if (!QFile::exists(QString::fromLatin1(ServerBinary)))
        return fail(QStringLiteral("%1 is missing (package firebird3.0-server)").arg(QLatin1String(ServerBinary)));
    if (!m_root.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString root = m_root.path();
    if (!QDir().mkpath(root + QStringLiteral("/lock")) || !QDir().mkpath(dataDir()))
        return fail(QStringLiteral("cannot create the folders of %1").arg(root));
    const QDir sys(QStringLiteral(QUORPBX_SYSTEM_FIREBIRD_DIR));
    // Every entry of the system folder, including special files, is linked into the root except
    // the two configuration files written below; failed links are ignored.
    for (const QFileInfo &fi : sys.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (fi.fileName() == QLatin1String("firebird.conf") || fi.fileName() == QLatin1String("databases.conf"))
            continue;
        QFile::link(fi.absoluteFilePath(), root + QLatin1Char('/') + fi.fileName());
    }
    // The port must be known here because the configuration written next embeds it.
    m_port = freePort();
    if (m_port == 0)
        return fail(QStringLiteral("no free port"));
    const QString security = root + QStringLiteral("/security3.fdb");
    const QByteArray conf = QStringLiteral("ServerMode = Super\n"
                                           "RemoteServicePort = %1\n"
                                           "RemoteBindAddress = 127.0.0.1\n"
                                           "SecurityDatabase = %2\n"
                                           "GuardianOption = 0\n")
                                .arg(m_port)
                                .arg(security)
                                .toUtf8();
    // Aliases security.db to the root's own file and forbids remote access to it.
    const QByteArray databases
        = QStringLiteral("security.db = %1\n{\n\tRemoteAccess = false\n}\n").arg(security).toUtf8();
    if (!writeFile(root + QStringLiteral("/firebird.conf"), conf)
        || !writeFile(root + QStringLiteral("/databases.conf"), databases))
        return fail(QStringLiteral("cannot write the configuration in %1").arg(root));

    // The security database, made embedded before the server runs, with SYSDBA's password.
    static const char alphabet[] = "abcdefghkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // sizeof alphabet - 1 leaves out the terminating null, so each of the 16 picks is a real
    // letter or digit.
    for (int i = 0; i < 16; ++i)
        m_password += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    QProcess isql;
    // isql runs embedded on the root before the server exists, so it creates the security database
    // file directly.
    isql.setProcessEnvironment(serverEnvironment());
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"),
        { QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-user"), QStringLiteral("SYSDBA") });
    if (!isql.waitForStarted(10000))
        return fail(QStringLiteral("isql-fb did not start"));
    isql.write(QStringLiteral("CREATE DATABASE '%1';\nCREATE USER SYSDBA PASSWORD '%2' USING PLUGIN Srp;\nCOMMIT;\n")
                   .arg(security, m_password)
                   .toUtf8());
    isql.closeWriteChannel();
    // Because of -bail, isql stops at the first failing statement; a nonzero exit or a 60 s
    // timeout fails with isql's merged output.
    if (!isql.waitForFinished(60000) || isql.exitCode() != 0)
        return fail(QStringLiteral("security database not created: ") + QString::fromLocal8Bit(isql.readAll()));
    return true;
}

bool FirebirdServer::portAnswers() const
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(m_port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

bool FirebirdServer::start()
{
    // A call while the server is running does nothing; after stop, the server restarts with the
    // same root, port and password.
    if (isRunning())
        return true;
    m_server.setProcessEnvironment(serverEnvironment());
    m_server.setWorkingDirectory(m_root.path());
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of every restart in one server.out.
    m_server.setStandardOutputFile(m_root.filePath(QStringLiteral("server.out")), QIODevice::Append);
    // A test killed by its timeout must not leave the server running.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server.start(QString::fromLatin1(ServerBinary), {});
    if (!m_server.waitForStarted(10000))
        return fail(QStringLiteral("%1 did not start: %2").arg(QLatin1String(ServerBinary), m_server.errorString()));
    QElapsedTimer t;
    t.start();
    // Polls every 50 ms; a server that exits fails at once with its log tail, and after 20 s the
    // port is reported as not listening.
    while (!portAnswers()) {
        if (m_server.state() != QProcess::Running)
            return fail(QStringLiteral("the server ended at start: ") + log());
        if (t.elapsed() > 20000)
            return fail(QStringLiteral("the server does not listen on port %1").arg(m_port));
        QThread::msleep(50);
    }
    return true;
}

void FirebirdServer::stop()
{
    // A stop on a server that never started or has already ended does nothing, so the destructor
    // may always call it.
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    // SIGTERM first; after 15 s without an exit the process is killed and waited on for 5 s more.
    if (!m_server.waitForFinished(15000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}
