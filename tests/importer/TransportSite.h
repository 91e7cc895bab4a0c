#pragma once

// A site for running the importer on a line from the exchange: the fresh database of ImportSite,
// with module 1 switched to fixed-width records behind a prefix, and the record texts the
// exchange prints.

#include "ImportSite.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include <functional>

namespace TransportFixtures {

// The body of a record (what follows the prefix), 80 characters ending in CR LF:
// direction at 1, date at 3, time at 12, duration at 21, extension at 30, dialled number at 36,
// pulses at 53, trunk at 58, sequence number at 61 (Zusatz1), a text at 68 (Zusatz2).
inline QByteArray Body(int seq, const QByteArray &ext = "201", const QByteArray &dialled = "04711", int pulses = 3,
                       const QByteArray &text = "Meier")
{
    QByteArray b(80, ' ');
    auto put = [&b](int pos, const QByteArray &t) { b.replace(pos - 1, t.size(), t); };
    put(1, "O");
    put(3, "05.03.24");
    put(12, "17:45:10");
    put(21, "00:02:05");
    put(30, ext);
    put(36, dialled);
    put(53, QByteArray::number(pulses).rightJustified(4, '0'));
    put(58, "07");
    put(61, QByteArray::number(seq).rightJustified(6, '0'));
    put(68, text.left(10));
    b[78] = '\r';
    b[79] = '\n';
    return b;
}

inline TSetGS FixedLayout(int direction)
{
    TSetGS gs = ImportFixtures::Layout(direction);
    gs.StartDatum = {3, 8};
    gs.StartZeit = {12, 8};
    gs.Dauer = {21, 8};
    gs.ASub = {30, 5};
    gs.BSub = {36, 16};
    gs.Takte = {53, 4};
    gs.Buendel = {58, 2};
    gs.PIN = {-1, 0};
    gs.PINDaten = false;
    gs.Zusatz1 = {61, 6};
    gs.Zusatz2 = {68, 10};
    gs.StartDatumForm = QStringLiteral("dd.mm.yy");
    gs.DauerForm = QStringLiteral("hh:nn:ss");
    gs.Separated = false;
    gs.TimeMode = gs.CalcTimeMode();
    return gs;
}

} // namespace TransportFixtures

class TransportSite : public ImportSite
{
public:
    // Module 1 on the serial port (0) or the LAN (3): prefix STX, 80 characters behind it.
    void Configure(int schnittstelle, const std::function<void(TGebSatzDefault &)> &tweak)
    {
        TMyDBIniFile store(db, QStringLiteral("hospital.ini"));
        TGebSatzDefault s;
        ImportFixtures::BaseSettings(s);
        s.Trennung = false;
        s.Trenner.clear();
        s.Schnittstelle = schnittstelle;
        s.Prefix = QStringLiteral("<STX>");
        s.GebSLen = 80;
        s.SatzPrefix = false;
        s.SatzLength = false;
        s.isNstAuto = true;
        s.COMCfg = QStringLiteral("baud=9600 parity=N data=8 stop=1 xon=off odsr=off octs=off dtr=off rts=off idsr=off");
        s.LANIP = QStringLiteral("127.0.0.1");
        tweak(s);
        std::array<TSetGS, 4> layouts{TransportFixtures::FixedLayout(1), TransportFixtures::FixedLayout(2),
                                      TransportFixtures::FixedLayout(3), TransportFixtures::FixedLayout(4)};
        SaveImportModule(store, TGebStore::Database, QStringLiteral("1"), s,
                         {&layouts[0], &layouts[1], &layouts[2], &layouts[3]}, {true, true, true, true});
    }

    void PrepareTransport(QProcess &p, const QStringList &args, const QMap<QString, QString> &extraEnv = {}) const
    {
        Prepare(p, args);
        QProcessEnvironment env = p.processEnvironment();
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        p.setProcessEnvironment(env);
    }

    // The sequence numbers stored in CALLS, in the order of their CALLID; a double shows twice.
    QList<int> StoredSequence() const
    {
        QList<int> seqs;
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT ZUSATZ1 FROM CALLS ORDER BY CALLID"));
        while (q.next())
            seqs << q.value(0).toString().trimmed().toInt();
        return seqs;
    }

    QByteArray Journal() const
    {
        // The importer's journal of module 1 in the site's data folder (named with its identity).
        const QDir dir(JournalDir());
        const QStringList names = dir.entryList({ QStringLiteral("quorPBX_Modul1_*.jnl") }, QDir::Files);
        QFile f(names.isEmpty() ? QString() : dir.filePath(names.first()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString LogFile(const QString &prefix) const
    {
        QFile f(QDir(work.path()).filePath(QStringLiteral("Log/") + prefix + QDate::currentDate().toString("yyyyMMdd")
                                           + QStringLiteral(".LOG")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
};
