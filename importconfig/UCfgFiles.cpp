/*
 * Turns an import configuration held in a TMemIniStore into a .cfg file and handles its file
 * names, backups and dialog filters. CfgFileLines builds every line first and refuses the whole
 * store on the first value that a cp1252 line cannot carry, so WriteCfgFile never writes part of a
 * configuration; the lines then go to SaveStringsToFile. MakeCfgBackup reads the current file
 * whole and writes it under CfgBackupName with SaveBytesToFile, to be called before the new
 * content is written.
 */
#include "UCfgFiles.h"

#include "UCfg.h"
#include "UFileSave.h"
#include "UMemIniStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

QString CfgFileName(const QString &file)
{
    // "anlage" becomes "anlage.cfg"; "anlage.txt" keeps its own extension.
    return QFileInfo(file).suffix().isEmpty() ? file + QStringLiteral(".cfg") : file;
}

QString CfgBackupName(const QString &file)
{
    const QFileInfo info(file);
    // completeBaseName drops only the last extension, so "a.b.cfg" is backed up to "a.b.BAK",
    // while "x.BAK" would map onto itself and becomes "x.BAK.BAK".
    const QString backup = info.dir().filePath(info.completeBaseName() + QStringLiteral(".BAK"));
    if (QFileInfo(backup).absoluteFilePath() == info.absoluteFilePath())
        return info.absoluteFilePath() + QStringLiteral(".BAK");
    return backup;
}

bool MakeCfgBackup(const QString &file, QString *error)
{
    // A missing file, or a path that is not a file, has nothing to back up and counts as success.
    if (!QFileInfo(file).isFile())
        return true;
    QString reason;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray old = f.readAll();
        // A read error also fails the backup; the writer's reason is preferred, with the read
        // error only when the writer gave none.
        if (f.error() == QFileDevice::NoError && SaveBytesToFile(CfgBackupName(file), old, &reason))
            return true;
        if (reason.isEmpty())
            reason = f.errorString();
    } else {
        reason = f.errorString();
    }
    if (error)
        *error = QStringLiteral("Sicherungsdatei konnte nicht angelegt werden.") + QLatin1Char('\n')
            + CfgBackupName(file) + QStringLiteral(": ") + reason;
    return false;
}

namespace {
// The position of the first character of text that a cp1252 .cfg line cannot carry back, or -1.
qsizetype unstorable(const QString &text)
{
    // A character fails when it would split the line (CR, LF), is NUL, is half of a pair beyond
    // U+FFFF, or does not come back unchanged from cp1252, as a Greek letter does not.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0 || c.isSurrogate()
            || FromCp1252(ToCp1252(QString(c))) != QString(c))
            return i;
    }
    return -1;
}

QString characterName(QChar c)
{
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
        return QStringLiteral("Zeilenumbruch");
    if (c.unicode() == 0 || c.isSurrogate())
        return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return QLatin1Char('"') + QString(c) + QLatin1Char('"');
}

// The value as the file holds it, so that the reader (which trims and strips one pair of
// enclosing quotes) gives back exactly the value.
QString fileValue(const QString &value)
{
    // " a" is written as "" a"", and a value that already reads "x" in quotes gets a second pair,
    // so the reader's one strip gives the quoted value back; a lone quote character is left as it
    // is.
    const bool trimmedAway = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    const bool quoted = value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front();
    return trimmedAway || quoted ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}
} // namespace

bool CfgFileLines(const TMemIniStore &store, QStringList *lines, QString *error)
{
    QStringList out;
    QStringList sections;
    // Sections are grouped case-insensitively in order of first appearance: rows under "Abc" and
    // under "ABC" end up beneath one header spelt "Abc".
    for (const TMemIniStore::Row &r : store.rows())
        if (!sections.contains(r.section, Qt::CaseInsensitive))
            sections << r.section;
    for (const QString &section : std::as_const(sections)) {
        out << QLatin1Char('[') + section + QLatin1Char(']');
        for (const TMemIniStore::Row &r : store.rows()) {
            if (r.section.compare(section, Qt::CaseInsensitive) != 0)
                continue;
            // The first value that cannot be stored stops everything; *lines is then left
            // untouched.
            if (const qsizetype at = unstorable(r.value); at >= 0) {
                const QChar c = r.value.at(at);
                if (error)
                    *error = QStringLiteral("Die Konfigurationsdatei kann den Wert \"%1\" (%2 in [%3]) nicht "
                                            "aufnehmen: das Zeichen %4 gibt es in ihr nicht.")
                                 .arg(r.value, r.key, section, characterName(c));
                return false;
            }
            out << r.key + QLatin1Char('=') + fileValue(r.value);
        }
    }
    *lines = out;
    return true;
}

bool WriteCfgFile(const QString &file, const TMemIniStore &store, QString *error)
{
    QStringList lines;
    if (!CfgFileLines(store, &lines, error))
        return false;
    QString reason;
    // Only the lines that CfgFileLines accepted reach the file; on failure error names the file
    // and the writer's reason.
    if (SaveStringsToFile(file, lines, &reason))
        return true;
    if (error)
        *error = QStringLiteral("Die Konfigurationsdatei konnte nicht geschrieben werden:") + QLatin1Char(' ') + file
            + QStringLiteral(" (") + reason + QLatin1Char(')');
    return false;
}

// "Konfigurationen (*.cfg)|*.cfg|Alle Dateien|*.*" becomes "Konfigurationen (*.cfg);;Alle Dateien
// (*.*)"; "*.cfg;*.bak" becomes "*.cfg *.bak", and a last description without a pattern is
// dropped.
QString DialogFilter(const QString &pairs)
{
    // The dialog takes its patterns from the brackets of the description, so they are
    // rebuilt from the pattern part whatever a translation put into the brackets.
    static const QRegularExpression bracket(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = QString(parts.at(i)).remove(bracket).trimmed();
        const QString patterns = QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' ')).trimmed();
        filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}
