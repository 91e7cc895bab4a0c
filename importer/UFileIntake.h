#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TRecordJournal;

// The lines of an import file: a line ends at CR LF, at a lone LF or at a lone CR, as the
// exchanges' Windows tools write them; a last line without an end counts too.
QList<QByteArray> SplitFileLines(const QByteArray &bytes);

// Takes the import files of the import folder into the record journal. A file is claimed by
// an atomic rename into a claim folder beside it (Linux has no exclusive open), its lines
// are appended to the journal as one synced batch named after the claim, and only then is
// the file deleted. A claim left behind by a crash is finished at the next scan: deleted
// when its batch is in the journal already, else taken in first.
class TFileIntake
{
public:
    struct Settings
    {
        QString dir;            // the import folder, with or without a trailing "/"
        QString mask = QStringLiteral("*.*");
        bool killFirst = false; // the first line of each file is a header
        int moduleNumber = 1;
        int settleMs = 2000;    // a file changed more recently may still be written to
    };

    TFileIntake(TRecordJournal &journal, const Settings &settings);

    // Log lines for the window ("lese File ein...", "loesche File ..."); untranslated texts.
    std::function<void(const QString &)> onLog;
    // Failures ("Import_Error" lines).
    std::function<void(const QString &)> onError;

    // One scan of the folder. Returns the number of record lines taken into the journal.
    int Scan();

    QString ClaimDir() const;
    // File names that match the mask, oldest first.
    QStringList MatchingFiles() const;

private:
    bool takeClaimed(const QString &claimedPath, int *lines);

    TRecordJournal &m_journal;
    Settings m_settings;
};
