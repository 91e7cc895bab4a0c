/*
 * Offers dial-up links through pppd, taking one file of a peers folder as one entry. Dial checks
 * the entry against the folder listing and runs pppd with "updetach". It then records a handle for
 * the entry in m_dialled. HangUp and ActiveLinks find the running pppd of an entry again, first by
 * its pid file in the run folder, then by scanning the command lines under /proc.
 * CreateDialupProvider picks pppd or no dial-up from the environment variable QUORPBX_DIALUP.
 */
#include "UDialup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

#include <signal.h>
#include <sys/types.h>

TPppdPeers::TPppdPeers(const QString &peersDir, const QString &pppd, const QString &runDir)
    : m_peersDir(peersDir)
    , m_pppd(pppd)
    , m_runDir(runDir)
{
}

bool TPppdPeers::Available() const
{
    return QFileInfo(m_peersDir).isDir();
}

QStringList TPppdPeers::Entries()
{
    QStringList names;
    const QFileInfoList files = QDir(m_peersDir).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &f : files) {
        // Editor backups and package leftovers are no peers of their own.
        const QString n = f.fileName();
        if (n.endsWith(QLatin1Char('~')) || n.contains(QLatin1String(".dpkg-")))
            continue;
        names << n;
    }
    return names;
}

bool TPppdPeers::isListed(const QString &entry)
{
    return !entry.isEmpty() && Entries().contains(entry);
}

// Returns false for an entry that is not listed or cannot be read. Otherwise it reports the last
// "user" option, without its surrounding quotes, and whether any "password" option is present.
bool TPppdPeers::DialParams(const QString &entry, QString *logonName, bool *hasPassword)
{
    if (!isListed(entry))
        return false;
    QFile f(QDir(m_peersDir).filePath(entry));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QString user;
    bool password = false;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    while (!f.atEnd()) {
        const QString line = QString::fromLocal8Bit(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString option = line.section(blanks, 0, 0);
        if (option == QLatin1String("user")) {
            user = line.section(blanks, 1).trimmed();
            if (user.size() >= 2 && user.startsWith(QLatin1Char('"')) && user.endsWith(QLatin1Char('"')))
                user = user.mid(1, user.size() - 2);
        } else if (option == QLatin1String("password")) {
            password = true; // its value is not kept
        }
    }
    if (logonName)
        *logonName = user;
    if (hasPassword)
        *hasPassword = password;
    return true;
}

QStringList TPppdPeers::DialArguments(const QString &entry) const
{
    // pppd takes privileged options only from the system's peers folder, which "call" reads; a
    // folder of one's own is read as a plain options file.
    const bool system = QDir(m_peersDir).absolutePath() == QDir(SystemPeersDir()).absolutePath();
    // Example: entry "isp" in the system folder gives "call isp updetach". In another folder it
    // gives "file <folder>/isp updetach".
    return { system ? QStringLiteral("call") : QStringLiteral("file"),
        system ? entry : QDir(m_peersDir).absoluteFilePath(entry), QStringLiteral("updetach") };
}

// The result is pppd's exit code, with its merged output as the reason. The negative codes -1, -2
// and -3 mean not started, timed out and ended abnormally; Dial adds -4 for an unknown entry. With
// "updetach", pppd returns once the link is up or has failed.
int TPppdPeers::run(const QStringList &args, QString *reason) const
{
    QProcess p;
    p.setProgram(m_pppd);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    if (!p.waitForStarted()) {
        *reason = p.errorString();
        return -1;
    }
    if (!p.waitForFinished(CommandTimeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        *reason = QStringLiteral("%1 did not finish").arg(m_pppd);
        return -2;
    }
    if (p.exitStatus() != QProcess::NormalExit) {
        *reason = QStringLiteral("%1 crashed").arg(m_pppd);
        return -3;
    }
    *reason = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitCode();
}

TDialResult TPppdPeers::Dial(const QString &entry)
{
    TDialResult r;
    // Only names of the peers folder reach pppd, so no other text becomes its argument.
    if (!isListed(entry)) {
        r.Code = -4;
        r.Reason = QStringLiteral("unknown entry");
        return r;
    }
    r.Code = run(DialArguments(entry), &r.Reason);
    if (r.Code != 0)
        return r;
    r.Ok = true;
    // Handles count up from m_nextHandle and are never reused within one object.
    r.Handle = m_nextHandle++;
    m_dialled.append({ r.Handle, entry });
    return r;
}

namespace {
bool processRuns(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

QStringList commandLineOf(const QString &pidDir)
{
    QFile f(pidDir + QStringLiteral("/cmdline"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    // The command line holds its arguments separated by NUL bytes. The final NUL leaves an empty
    // last item, which the next step removes.
    for (const QByteArray &a : f.readAll().split('\0'))
        args << QString::fromLocal8Bit(a);
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    return args;
}
} // namespace

qint64 TPppdPeers::LinkProcess(const QString &entry) const
{
    // A peer that names its link gets pppd's pid file of that name.
    QFile pidFile(QDir(m_runDir).filePath(QStringLiteral("ppp-%1.pid").arg(entry)));
    if (pidFile.open(QIODevice::ReadOnly)) {
        const qint64 pid = QString::fromLatin1(pidFile.readLine()).trimmed().toLongLong();
        if (processRuns(pid))
            return pid;
    }
    // Otherwise the pppd whose command line ends with this entry's arguments.
    const QStringList wanted = DialArguments(entry);
    const QString program = QFileInfo(m_pppd).fileName();
    const QFileInfoList procs = QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &proc : procs) {
        bool numeric = false;
        const qint64 pid = proc.fileName().toLongLong(&numeric);
        if (!numeric)
            continue;
        const QStringList args = commandLineOf(proc.filePath());
        // The command line must be longer than the wanted arguments and end exactly with them. The
        // part before them must contain the pppd program by file name, so a wrapper such as sudo
        // still matches.
        if (args.size() <= wanted.size() || args.mid(args.size() - wanted.size()) != wanted)
            continue;
        const QStringList head = args.mid(0, args.size() - wanted.size());
        if (std::any_of(
                head.cbegin(), head.cend(), [&](const QString &a) { return QFileInfo(a).fileName() == program; }))
            return pid;
    }
    // 0 means no running pppd was found for the entry.
    return 0;
}

void TPppdPeers::HangUp(qint64 handle)
{
    for (int i = 0; i < m_dialled.size(); ++i) {
        if (m_dialled.at(i).first != handle)
            continue;
        // The record is removed even when no process is found, so a second HangUp with the same
        // handle does nothing.
        const QString entry = m_dialled.takeAt(i).second;
        // pppd ends the link and itself on SIGTERM, which is what poff sends it.
        if (const qint64 pid = LinkProcess(entry); pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        return;
    }
}

QList<TDialupLink> TPppdPeers::ActiveLinks()
{
    QList<TDialupLink> links;
    for (const QString &entry : Entries()) {
        if (LinkProcess(entry) <= 0)
            continue;
        TDialupLink l;
        l.Name = entry;
        l.State = QStringLiteral("connected");
        // Only the last dial record of the entry supplies the handle. A link that this object did
        // not dial keeps the Handle that TDialupLink starts with.
        for (const auto &d : std::as_const(m_dialled))
            if (d.second == entry)
                l.Handle = d.first;
        links << l;
    }
    return links;
}

TDialupProvider *CreateDialupProvider()
{
    // "pppd" uses the default folders, and "pppd:" followed by a path uses that path as the peers
    // folder. Any other value, or no value, gives TNoDialup.
    const QString choice = qEnvironmentVariable("QUORPBX_DIALUP");
    if (choice == QLatin1String("pppd"))
        return new TPppdPeers;
    if (choice.startsWith(QLatin1String("pppd:")))
        return new TPppdPeers(choice.mid(5));
    return new TNoDialup;
}
