#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TRecordJournal;
struct TSourceState;

// The lines of an import file: a line ends at CR LF, at a lone LF or at a lone CR, as the
// exchanges' Windows tools write them; a last line without an end counts too.
QList<QByteArray> SplitFileLines(const QByteArray &bytes);

// A record line as log lines quote it: at most maxBytes of it, with its length when cut, so
// that a line of garbage does not copy itself into every log.
QString QuoteRecord(const QByteArray &line, int maxBytes = 200);

// Takes the import files of the import folder into the record journal. A file is claimed by
// an atomic rename into a claim folder beside it, its lines are appended to the journal in
// synced batches named after the claim and the bytes taken so far, and only then is the
// file deleted. A file that another process holds open (a collector still writing it; on
// Linux a write lease cannot be had while anyone else has the file open) is claimed when it
// ends with a line end: its complete lines are taken while it is written, and it is deleted
// only once the writer closed it. A last line without its line end is taken only once nobody
// has the file open and it has rested settleMs (a collector may write a line in pieces and
// close the file between them); where leases are not available (network mounts) a file must
// have rested settleMs. A file that grew while it was read is read on from where it was left.
// A claim left behind by a crash is finished at the next scan from where its batches ended.
// A file that cannot be claimed is named with the reason in the error file and in Left().
class TFileIntake
{
public:
    struct Settings
    {
        QString dir;            // the import folder, with or without a trailing "/"
        QString mask = QStringLiteral("*.*");
        bool killFirst = false; // the first line of each file is a header
        int moduleNumber = 1;
        int settleMs = 2000; // without leases: a file changed more recently may still be written to
        // A file of another user, whose writers this process cannot see: its last line without
        // an end is taken only after the file rested this long. Such a file is never deleted (a
        // collector may keep it open across any pause): it stays claimed, and what is added to it
        // is taken at every scan.
        int foreignRestMs = 10 * 60 * 1000;
    };

    TFileIntake(TRecordJournal &journal, const Settings &settings);

    // Log lines for the window ("lese File ein...", "loesche File ..."); untranslated texts.
    std::function<void(const QString &)> onLog;
    // Failures and refused lines ("Import_Error" lines).
    std::function<void(const QString &)> onError;
    // Asked between files: true ends the scan (the program is closing).
    std::function<bool()> shouldStop;

    // One scan of the folder. Returns the number of record lines taken into the journal.
    int Scan();

    QString ClaimDir() const;
    // File names that match the mask, oldest first.
    QStringList MatchingFiles() const;
    // What the last scan left behind, one text per file with the reason (in use, unreadable).
    QStringList Left() const { return m_left; }
    // Whether the last scan left a file only until it has rested (a last line without its end
    // that nobody holds open): a run that ends after the scan should scan again a little later.
    bool Settling() const { return m_settling; }
    QString AsideDir() const;
    // Claimed files (absolute paths) of other users taken whole and kept, since their writer cannot be seen; they
    // wait for nothing, and what is added to them is taken at the next scan.
    const QSet<QString> &Kept() const { return m_kept; }

    // Whether another process has the file open. Unknown where leases are not available;
    // Foreign where the file belongs to another user (no lease for us) and processes of other
    // users that this one cannot look into might have it open.
    enum class TUse { Free, InUse, Unknown, Foreign };
    static TUse FileUse(const QString &path);

private:
    enum class TTake { Done, Later, Failed, Kept };
    TTake takeClaimed(const QString &claimedPath, int *lines);
    bool settled(const QString &path) const;
    bool rested(const QString &path, int ms) const;
    void leave(const QString &path, const QString &why, bool report);
    // Gives line to the error file once, not at every scan.
    void reportOnce(const QString &line);
    // A claim whose damaged journal entry hid how far it was taken: the records of the orphan
    // batches show it. False: the claim was set aside (it is named).
    bool settleOrphans(const QString &claimedPath, const QByteArray &name, TSourceState *state);
    bool setAside(const QString &claimedPath, const QString &why);
    bool append(const QString &claimedPath, const QList<QByteArray> &records, const QByteArray &source);
    struct TChecked
    {
        qint64 mtimeNs = -1;
        qint64 size = -1;
        qint64 offset = -1;
    };
    QHash<QString, TChecked> m_checked; // claims whose bytes before the offset were found unchanged
    bool m_settling = false;
    QSet<QString> m_kept;

    TRecordJournal &m_journal;
    Settings m_settings;
    QStringList m_left;
    QSet<QString> m_reported; // failures already in the error file (one line each, not one per scan)
};
