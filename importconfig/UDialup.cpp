#include "UDialup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

TPppdPeers::TPppdPeers(const QString &peersDir, const QString &pon, const QString &poff, const QString &runDir)
    : m_peersDir(peersDir)
    , m_pon(pon)
    , m_poff(poff)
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

int TPppdPeers::run(const QString &program, const QString &entry, QString *reason) const
{
    QProcess p;
    p.setProgram(program);
    p.setArguments({ entry });
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    if (!p.waitForStarted()) {
        *reason = p.errorString();
        return -1;
    }
    if (!p.waitForFinished(CommandTimeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        *reason = QStringLiteral("%1 did not finish").arg(program);
        return -2;
    }
    if (p.exitStatus() != QProcess::NormalExit) {
        *reason = QStringLiteral("%1 crashed").arg(program);
        return -3;
    }
    *reason = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitCode();
}

TDialResult TPppdPeers::Dial(const QString &entry)
{
    TDialResult r;
    // Only names of the peers folder reach pon, so no other text becomes its argument.
    if (!isListed(entry)) {
        r.Code = -4;
        r.Reason = QStringLiteral("unknown entry");
        return r;
    }
    r.Code = run(m_pon, entry, &r.Reason);
    if (r.Code != 0)
        return r;
    r.Ok = true;
    r.Handle = m_nextHandle++;
    m_dialled.append({ r.Handle, entry });
    return r;
}

void TPppdPeers::HangUp(qint64 handle)
{
    for (int i = 0; i < m_dialled.size(); ++i) {
        if (m_dialled.at(i).first != handle)
            continue;
        const QString entry = m_dialled.takeAt(i).second;
        QString reason;
        if (isListed(entry))
            run(m_poff, entry, &reason);
        return;
    }
}

QList<TDialupLink> TPppdPeers::ActiveLinks()
{
    QList<TDialupLink> links;
    for (const QString &entry : Entries()) {
        if (!QFileInfo::exists(QDir(m_runDir).filePath(QStringLiteral("ppp-%1.pid").arg(entry))))
            continue;
        TDialupLink l;
        l.Name = entry;
        l.State = QStringLiteral("connected");
        for (const auto &d : std::as_const(m_dialled))
            if (d.second == entry)
                l.Handle = d.first;
        links << l;
    }
    return links;
}

TDialupProvider *CreateDialupProvider()
{
    const QString choice = qEnvironmentVariable("QUORPBX_DIALUP");
    if (choice == QLatin1String("pppd"))
        return new TPppdPeers;
    if (choice.startsWith(QLatin1String("pppd:")))
        return new TPppdPeers(choice.mid(5));
    return new TNoDialup;
}
