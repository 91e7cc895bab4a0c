#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct TDialupLink
{
    QString Name;
    qint64 Handle = 0;
    QString State;
};

struct TDialResult
{
    bool Ok = false;
    qint64 Handle = 0;
    int Code = 0; // 0 on success
    QString Reason; // why a dial failed
};

// The computer's dial-up networking, as far as the configurator's dial-up test needs it.
class TDialupProvider
{
public:
    virtual ~TDialupProvider() = default;

    virtual bool Available() const = 0;
    virtual QStringList Entries() = 0;
    // The logon name of an entry; false when its parameters cannot be read. hasPassword
    // tells whether a password is stored, never the password itself.
    virtual bool DialParams(const QString &entry, QString *logonName, bool *hasPassword) = 0;
    virtual TDialResult Dial(const QString &entry) = 0;
    virtual void HangUp(qint64 handle) = 0;
    virtual QList<TDialupLink> ActiveLinks() = 0;
};

// No dial-up networking: no entries, nothing to dial. The default.
class TNoDialup : public TDialupProvider
{
public:
    bool Available() const override { return false; }
    QStringList Entries() override { return {}; }
    bool DialParams(const QString &, QString *, bool *) override { return false; }
    TDialResult Dial(const QString &) override { return { false, 0, -1, QStringLiteral("no dial-up networking") }; }
    void HangUp(qint64) override { }
    QList<TDialupLink> ActiveLinks() override { return {}; }
};

// pppd's peers: every file of the peers folder is an entry. An entry is dialled by starting pppd
// on that very file ("call NAME" for the system's peers folder, whose files may hold privileged
// options, "file FOLDER/NAME" for any other folder) with "updetach", so that pppd returns once
// the link is up or has failed. The pppd that keeps the link afterwards is found by its command
// line, or by the pid file pppd writes for a peer that names "linkname NAME" ("ppp-NAME.pid" in
// the run folder); hanging up ends that process, as pppd's own poff does. Secrets files are never
// read.
class TPppdPeers : public TDialupProvider
{
public:
    static QString SystemPeersDir() { return QStringLiteral("/etc/ppp/peers"); }

    explicit TPppdPeers(const QString &peersDir = SystemPeersDir(), const QString &pppd = QStringLiteral("pppd"),
        const QString &runDir = QStringLiteral("/run"));

    bool Available() const override;
    QStringList Entries() override;
    bool DialParams(const QString &entry, QString *logonName, bool *hasPassword) override;
    TDialResult Dial(const QString &entry) override;
    void HangUp(qint64 handle) override;
    QList<TDialupLink> ActiveLinks() override;

    // The arguments pppd gets for an entry.
    QStringList DialArguments(const QString &entry) const;
    // The process that keeps the link of an entry up, 0 when none runs.
    qint64 LinkProcess(const QString &entry) const;

    // Milliseconds pppd may take to bring a link up before the dial counts as failed.
    int CommandTimeoutMs = 60000;

private:
    bool isListed(const QString &entry);
    int run(const QStringList &args, QString *reason) const;

    QString m_peersDir, m_pppd, m_runDir;
    QList<QPair<qint64, QString>> m_dialled;
    qint64 m_nextHandle = 1;
};

// The provider named by the environment variable QUORPBX_DIALUP: "pppd" (peers in
// /etc/ppp/peers) or "pppd:<peers folder>"; anything else gives none.
TDialupProvider *CreateDialupProvider();
