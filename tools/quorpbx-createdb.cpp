// quorpbx-createdb DATABASE [/N=user /P=password]: creates a new quorPBX database from the
// schema. DATABASE is a file path (embedded) or host:/path or host/port:/path (Firebird server).
// quorpbx-createdb --upgrade DATABASE [/N=user /P=password]: brings a database made by an
// earlier build up to this schema, in one transaction, and lists what it changed; what it had to
// leave goes to stderr and ends it with exit code 3.
// The account: the switches, else ISC_USER and ISC_PASSWORD, else SYSDBA/masterkey.
#include "ToolAccount.h"
#include "UCreateDb.h"
#include "UDbHolders.h"
#include "UFbStatement.h"
#include "UFirebirdEnv.h"
#include "UStopSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTextStream>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {
int upgradeWaitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QUORPBX_UPGRADE_WAIT_MS", &ok);
    return ok && ms > 0 ? ms : 10000;
}

QString stoppedText(const QString &database)
{
    return QStringLiteral("Umstellung abgebrochen (Signal %1); nichts wurde geändert%2")
        .arg(StopSignal())
        .arg(DatabaseHoldersNote(database));
}

// Ends the upgrade with exit code 1, nothing changed, when the engine keeps it waiting for a
// program that has the database open and is stopped (in the attach or a statement: the engine's
// lock time-out does not end such a wait), or when a stop signal comes (the Firebird client,
// which replaces the handlers while it attaches, would otherwise keep it waiting as well). Once
// the commit begins, the upgrade runs to its end; a stop signal then only cancels the commit's
// wait for tables another program uses, and the upgrade fails unchanged.
class TUpgradeWatch
{
public:
    TUpgradeWatch(const QString &database, int boundMs)
        : m_database(database)
        , m_file(LocalDatabaseFile(database))
        , m_boundMs(boundMs)
    {
        m_since.start();
        m_thread = std::thread([this] { run(); });
    }
    ~TUpgradeWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void Committing()
    {
        std::lock_guard lock(m_mutex);
        m_committing = true;
    }
    void Attached(unsigned int attachment)
    {
        std::lock_guard lock(m_mutex);
        m_attachment = attachment;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_quit; })) {
            ReinstallStopSignals();
            if (m_committing) {
                if (StopRequested() && !m_cancelled) {
                    FbCancelOperation(m_attachment);
                    m_cancelled = true;
                }
                continue;
            }
            QString why;
            if (StopRequested()) {
                why = stoppedText(m_database);
            } else if (m_since.elapsed() >= m_boundMs && m_since.elapsed() - m_lookedAt >= 1000) {
                m_lookedAt = m_since.elapsed();
                const QString holders = DatabaseFileHolders(m_file);
                if (!HoldersNameStopped(holders))
                    continue;
                why = QStringLiteral("Die Datenbank wird von einem anderen Programm benutzt, das angehalten ist; sie "
                                     "antwortet seit %1 s nicht, nichts wurde geändert. Beenden Sie die Programme und "
                                     "starten Sie die Umstellung erneut. Datenbank offen in: %2")
                          .arg(m_since.elapsed() / 1000)
                          .arg(holders);
            } else {
                continue;
            }
            const QByteArray line = "quorpbx-createdb: " + why.toLocal8Bit() + "\n";
            [[maybe_unused]] const auto n = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
            ::_exit(1);
        }
    }

    const QString m_database;
    const QString m_file;
    const int m_boundMs;
    QElapsedTimer m_since;
    qint64 m_lookedAt = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    bool m_committing = false;
    bool m_cancelled = false;
    unsigned int m_attachment = 0;
    std::thread m_thread;
};

int upgrade(const QString &database, const TToolAccount &account)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    QString why;
    if (!SelectFirebirdRuntime(&why) || !SelectFirebirdLockFolder(database, &why)) {
        err << "quorpbx-createdb: " << why << "\n";
        return 1;
    }
    int rc = 0;
    {
        TUpgradeWatch watch(database, upgradeWaitMs());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("upgrade"));
        db.setDatabaseName(database);
        db.setUserName(account.user);
        db.setPassword(account.password);
        QStringList changes, left;
        const bool opened = db.open();
        ShareFirebirdLockFiles(); // the engine run as root gave them to "firebird"
        if (opened) {
            // A stop signal from here on is this program's, also while the commit waits.
            ReinstallStopSignals();
            watch.Attached(FbAttachment(db));
        }
        if (!opened) {
            err << "quorpbx-createdb: " << database << ": " << db.lastError().text() << "\n";
            rc = 1;
        } else if (!UpgradeDatabase(db, &changes, &left, &why, [&] { watch.Committing(); })) {
            if (StopRequested())
                err << "quorpbx-createdb: " << stoppedText(database) << "\n";
            else
                err << "quorpbx-createdb: " << database << ": " << why << "\n";
            rc = 1;
        } else {
            if (changes.isEmpty() && left.isEmpty())
                out << database << ": schon auf dem aktuellen Stand\n";
            for (const QString &c : std::as_const(changes))
                out << database << ": " << c << "\n";
            out.flush();
            for (const QString &l : std::as_const(left))
                err << "quorpbx-createdb: " << database << ": nicht geändert: " << l << "\n";
            if (!left.isEmpty())
                rc = 3;
        }
        db.close();
        ShareFirebirdLockFiles();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("upgrade"));
    return rc;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    const TToolAccount account = TakeAccount(args);
    const bool upgrading = args.size() == 3 && args.at(1) == QLatin1String("--upgrade");
    if (upgrading)
        args.removeAt(1);
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        err << "usage: quorpbx-createdb [--upgrade] DATABASE [/N=user /P=password]\n";
        return 2;
    }
    if (upgrading) {
        InstallStopSignals({});
        return upgrade(args.at(1), account);
    }
    QString why;
    if (!CreateDatabaseFile(args.at(1), &why, account.user, account.password)) {
        err << "quorpbx-createdb: " << why << "\n";
        return 1;
    }
    QTextStream(stdout) << "created " << args.at(1) << "\n";
    return 0;
}
