#include "UFileIntake.h"

#include "UJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QList<QByteArray> SplitFileLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.append(bytes.mid(start, i - start));
        ++i;
        if (c == '\r' && i < bytes.size() && bytes.at(i) == '\n')
            ++i;
        start = i;
    }
    if (start < bytes.size())
        lines.append(bytes.mid(start));
    return lines;
}

TFileIntake::TFileIntake(TRecordJournal &journal, const Settings &settings)
    : m_journal(journal)
    , m_settings(settings)
{
}

QString TFileIntake::ClaimDir() const
{
    return QDir(m_settings.dir).filePath(QStringLiteral(".quorpbx-claimed-%1").arg(m_settings.moduleNumber));
}

QStringList TFileIntake::MatchingFiles() const
{
    QDir dir(m_settings.dir);
    // Import masks are Windows wildcards: "*.*" matches names without a dot too. An empty mask
    // names no file: the folder may hold files that are not call data, and they would be deleted.
    QString mask = m_settings.mask.trimmed();
    if (mask.isEmpty())
        return {};
    if (mask == QLatin1String("*.*"))
        mask = QStringLiteral("*");
    const QFileInfoList infos = dir.entryInfoList({mask}, QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    QStringList names;
    for (const QFileInfo &fi : infos)
        names.append(fi.fileName());
    return names;
}

bool TFileIntake::takeClaimed(const QString &claimedPath, int *lines)
{
    const QByteArray source = QFileInfo(claimedPath).fileName().toUtf8();
    if (!m_journal.HasSource(source)) {
        QFile f(claimedPath);
        if (!f.open(QIODevice::ReadOnly)) {
            if (onError)
                onError(QStringLiteral("%1 kann nicht gelesen werden: %2").arg(claimedPath, f.errorString()));
            return false;
        }
        const QByteArray all = f.readAll();
        f.close();
        QList<QByteArray> records;
        const QList<QByteArray> raw = SplitFileLines(all);
        for (int i = 0; i < raw.size(); ++i) {
            if (i == 0 && m_settings.killFirst)
                continue;
            if (!raw.at(i).isEmpty()) // an empty line imports nothing
                records.append(raw.at(i));
        }
        QString why;
        if (!m_journal.Append(records, source, &why)) {
            if (onError)
                onError(QStringLiteral("%1 nicht ins Journal geschrieben: %2").arg(claimedPath, why));
            return false; // the claim stays and is taken at the next scan
        }
        if (lines)
            *lines += records.size();
    }
    if (onLog)
        onLog(QStringLiteral("loesche File ..."));
    if (!QFile::remove(claimedPath) && onError)
        onError(QStringLiteral("%1 kann nicht gelöscht werden").arg(claimedPath));
    return true;
}

int TFileIntake::Scan()
{
    int lines = 0;
    const QString claimDir = ClaimDir();

    // Claims a crash left behind come first: they are older than anything in the folder.
    QDir cd(claimDir);
    if (cd.exists()) {
        const QFileInfoList left = cd.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &fi : left)
            takeClaimed(fi.absoluteFilePath(), &lines);
    }

    const QStringList names = MatchingFiles();
    const QDir importDir(m_settings.dir);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bool announced = false;
    for (const QString &name : names) {
        const QFileInfo fi(importDir.filePath(name));
        if (m_settings.settleMs > 0 && fi.lastModified().toUTC().msecsTo(now) < m_settings.settleMs)
            continue; // still being written; the next scan takes it
        if (!announced) {
            if (onLog)
                onLog(QStringLiteral("lese File ein..."));
            announced = true;
        }
        if (!QDir().mkpath(claimDir)) {
            if (onError)
                onError(QStringLiteral("%1 kann nicht angelegt werden").arg(claimDir));
            return lines;
        }
        // A unique claim name, so that a later file of the same name is never mistaken for it.
        const QString claimed = cd.filePath(
            QStringLiteral("%1.%2").arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz")), name));
        if (!QFile::rename(fi.absoluteFilePath(), claimed))
            continue; // another importer took it, or it vanished
        takeClaimed(claimed, &lines);
    }
    return lines;
}
