// The import path against the engine's limit, side by side in one process on one embedded
// database, taking turns (the machine is shared and noisy), three runs:
//  live:    records one at a time through the importer (decoding, pricing, person, ledger lock
//           and booking, CALLS, journal position: one commit per call) against the same writes
//           done by hand with statements prepared once, one commit per call ("limit");
//           for a half-booked and an all-booked stream. Target: live within 1.15x of limit.
//  backlog: 10,000 half-booked records waiting in the journal, drained in batches, against
//           plain single-row inserts into CALLS committed one by one, and against plain
//           inserts committed every 500 rows (the fastest plain way to store rows).
// Usage: bench_import [records per live turn series] [backlog records]

#include "../tests/importer/ImportFixtures.h"
#include "UDateTime.h"
#include "UFbStatement.h"
#include "UImportCall.h"
#include "UJournal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace ImportFixtures;

namespace {
const int kPersons = 50;

QByteArray pinOf(int i)
{
    return "7" + QByteArray::number(i % kPersons).rightJustified(3, '0');
}

// Record i of a stream: booked when it carries a PIN (every one, or every other one).
QByteArray line(int i, bool allBooked)
{
    const bool booked = allBooked || i % 2 == 0;
    return Record("O", "2" + QByteArray::number(i % 40), "0301" + QByteArray::number(i), i % 5 + 1,
        booked ? pinOf(i / 2) : QByteArray(), "07", QByteArray::number(i));
}

// One commit per call with every statement prepared once: what the database allows at best.
class TEngineLimit
{
public:
    explicit TEngineLimit(TDataModule_Hosp_Arvelo &dm)
        : m_dm(dm)
    {
    }
    bool Call(int i, bool allBooked, qint64 seq)
    {
        const bool booked = allBooked || i % 2 == 0;
        TFbTransaction tx;
        QString e;
        if (!tx.Begin(m_dm.Database(), &e))
            return fail(e);
        int patid = -1, eventId = 0, charge = 0;
        if (booked) {
            if (!m_lock.Exec(tx, { QStringLiteral("KBEVENT") }, &e)
                || !m_person.Exec(tx, { QString::fromLatin1(pinOf(i / 2)) }, &e) || m_person.RowCount() == 0)
                return fail(e);
            patid = m_person.First().toInt();
            if (!m_newest.Exec(tx, { patid }, &e))
                return fail(e);
            eventId = m_newest.First().toInt();
            charge = 10 * (i % 5 + 1);
            if (!m_raise.Exec(tx, { charge, charge, eventId }, &e) || !m_journal.Exec(tx, { patid, charge }, &e))
                return fail(e);
        }
        const QDateTime t(QDate(2024, 3, 5), QTime(17, 45, 10), Qt::UTC);
        if (!m_call.Exec(tx,
                { t, t.addSecs(125), 125, i % 5 + 1, QStringLiteral("07"), QStringLiteral("2%1").arg(i % 40),
                    QStringLiteral("0301%1").arg(i), booked ? QString::fromLatin1(pinOf(i / 2)) : QString(),
                    QStringLiteral("O"), charge, eventId, patid },
                &e)
            || !m_position.Exec(tx, { 99, seq, QString() }, &e))
            return fail(e);
        if (booked && !m_unlock.Exec(tx, { QStringLiteral("KBEVENT") }, &e))
            return fail(e);
        return tx.Commit(&e) || fail(e);
    }

private:
    static bool fail(const QString &e)
    {
        std::fprintf(stderr, "limit: %s\n", qPrintable(e));
        return false;
    }
    TDataModule_Hosp_Arvelo &m_dm;
    TFbStatement m_lock { QStringLiteral("INSERT INTO GLOBALLOCKS (NAME) VALUES (?)") };
    TFbStatement m_unlock { QStringLiteral("DELETE FROM GLOBALLOCKS WHERE NAME = ?") };
    TFbStatement m_person { QStringLiteral(
        "SELECT FIRST 1 PATID, TARIFIDX FROM PIN WHERE ENTLASSUNG IS NULL AND PIN = ?") };
    TFbStatement m_newest { QStringLiteral("SELECT MAX(EVENTID) FROM KASSENBUCH WHERE PATID = ?") };
    TFbStatement m_raise { QStringLiteral(
        "UPDATE KASSENBUCH SET TELE = COALESCE(TELE, 0) + ?, TELESUM = COALESCE(TELESUM, 0) + ? WHERE EVENTID = ?") };
    TFbStatement m_journal { QStringLiteral("INSERT INTO BUCHUNGEN (PATID, GGEB, TELE, TV, INET, CAFE, PFANDE, "
                                            "PFANDA, ZAHLE, ZAHLA) VALUES (?, 0, ?, 0, 0, 0, 0, 0, 0, 0)") };
    TFbStatement m_call { QStringLiteral("INSERT INTO CALLS (TIMEANFANG, TIMEENDE, DAUER, PULSE, BUENDEL, VNST, "
                                         "ZIELNR, PIN, CALLDIRECTION, BETRAG, EVENTID, PATID) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") };
    TFbStatement m_position { QStringLiteral("UPDATE OR INSERT INTO IMPORTSTATE (MODUL, JOURNALPOS, JOURNALFILE, "
                                             "CHANGED) VALUES (?, ?, ?, CURRENT_TIMESTAMP) MATCHING (MODUL)") };
};

int count(const QSqlDatabase &db, const QString &sql)
{
    return Value(db, sql).toInt();
}
} // namespace

int main(int argc, char *argv[])
{
    NameProcessTimeZone();
    QCoreApplication app(argc, argv);
    const int liveN = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    const int backlogN = argc > 2 ? QByteArray(argv[2]).toInt() : 10000;
    FreshDatabase fdb;
    if (!fdb.isValid()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(fdb.error()));
        return 1;
    }
    TDataModule_Hosp_Arvelo dm;
    if (!fdb.connect(dm))
        return 1;
    const QSqlDatabase db = dm.Database();
    MemIniStore store;
    Tariffs(store);
    TTarife tariffs(&store);
    TGebSatzDefault settings;
    BaseSettings(settings);
    std::array<TSetGS, 4> layouts { Layout(1), Layout(2), Layout(3), Layout(4) };
    TCallImportSetup setup { &settings, { &layouts[0], &layouts[1], &layouts[2], &layouts[3] }, &tariffs, 1, false,
        true };
    TCallImporter importer(dm, setup);
    for (int i = 0; i < kPersons; ++i)
        AddPerson(db, QString::fromLatin1(pinOf(i)), i % 2 ? 1 : 3);
    TEngineLimit limit(dm);
    qint64 seq = 0;
    bool ok = true;

    std::printf("run  stream       live ms/call  limit ms/call  live/limit\n");
    for (int run = 1; run <= 3; ++run) {
        for (const bool allBooked : { false, true }) {
            qint64 liveNs = 0, limitNs = 0;
            QElapsedTimer t;
            const int round = 100;
            for (int b = 0; b < liveN; b += round) {
                t.start();
                for (int i = b; i < b + round; ++i) {
                    const TImportResult r = importer.ImportCallRecord(line(i, allBooked), ++seq);
                    if (r.outcome != TImportOutcome::Stored) {
                        std::fprintf(stderr, "live: %s\n", qPrintable(r.reason));
                        ok = false;
                    }
                }
                liveNs += t.nsecsElapsed();
                t.start();
                for (int i = b; i < b + round; ++i)
                    ok = limit.Call(i, allBooked, ++seq) && ok;
                limitNs += t.nsecsElapsed();
            }
            std::printf("%d    %-11s  %12.3f  %13.3f  %10.2f\n", run, allBooked ? "all booked" : "half booked",
                liveNs / 1e6 / liveN, limitNs / 1e6 / liveN, double(liveNs) / double(limitNs));
        }
    }

    // The backlog: records waiting in the journal, against plain single-row commits.
    const QString insertCall
        = QStringLiteral("INSERT INTO CALLS (TIMEANFANG, TIMEENDE, DAUER, PULSE, VNST, ZIELNR, "
                         "CALLDIRECTION, BETRAG, EVENTID, PATID) VALUES (?, ?, ?, ?, ?, ?, 'O', ?, 0, -1)");
    QSqlQuery plain(db);
    dm.Prepare(plain, insertCall);
    TFbStatement batched { insertCall };
    std::printf("\nrun  backlog records/s  plain rows/s  backlog/plain  batched rows/s  backlog/batched\n");
    for (int run = 1; run <= 3; ++run) {
        QTemporaryDir dir;
        TRecordJournal journal(dir.filePath(QStringLiteral("bench.jnl")));
        journal.Open(seq);
        TImportEngine engine(journal, importer);
        engine.SetBatchSize(500); // as the importer program drains its journal
        QList<QByteArray> lines;
        for (int i = 0; i < backlogN; ++i)
            lines.append(line(i, false));
        journal.Append(lines);
        const int before = count(db, QStringLiteral("SELECT COUNT(*) FROM CALLS"));
        QElapsedTimer t;
        t.start();
        engine.onLog = [](const QString &text) { std::fprintf(stderr, "backlog: %s\n", qPrintable(text)); };
        while (journal.HasPending() && engine.Drain() > 0) { }
        const qint64 backlogNs = t.nsecsElapsed();
        seq = journal.LastSeq();
        const int stored = count(db, QStringLiteral("SELECT COUNT(*) FROM CALLS")) - before;
        if (stored != backlogN) {
            std::printf("backlog stored %d of %d\n", stored, backlogN);
            ok = false;
        }
        t.start();
        for (int i = 0; i < backlogN; ++i)
            ok = ExecPrepared(plain,
                     { QDateTime::currentDateTime(), QDateTime::currentDateTime(), 125, 3, QStringLiteral("201"),
                         QStringLiteral("0301%1").arg(i), 36 })
                && ok;
        const qint64 plainNs = t.nsecsElapsed();
        // The same inserts with a commit every 500 rows.
        t.start();
        for (int b = 0; b < backlogN; b += 500) {
            TFbTransaction tx;
            QString e;
            ok = tx.Begin(db, &e) && ok;
            for (int i = b; i < qMin(backlogN, b + 500); ++i)
                ok = batched.Exec(tx,
                         { QDateTime::currentDateTime(), QDateTime::currentDateTime(), 125, 3, QStringLiteral("201"),
                             QStringLiteral("0301%1").arg(i), 36 },
                         &e)
                    && ok;
            ok = tx.Commit(&e) && ok;
        }
        const qint64 batchedNs = t.nsecsElapsed();
        std::printf("%d    %17.0f  %12.0f  %13.2f  %14.0f  %15.2f\n", run, backlogN / (backlogNs / 1e9),
            backlogN / (plainNs / 1e9), double(plainNs) / double(backlogNs), backlogN / (batchedNs / 1e9),
            double(batchedNs) / double(backlogNs));
    }
    // Every booked call has its ledger amount.
    const int ledger = count(db, QStringLiteral("SELECT SUM(TELE) FROM KASSENBUCH"));
    const int calls = count(db, QStringLiteral("SELECT SUM(BETRAG) FROM CALLS WHERE EVENTID > 0"));
    if (ledger != calls) {
        std::printf("ledger %d != booked calls %d\n", ledger, calls);
        ok = false;
    }
    return ok ? 0 : 2;
}
