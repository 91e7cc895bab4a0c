/*
 * Maps a help context number to a URL by scanning "<context>=<topic>" lines. The first non-comment
 * line whose number equals the context decides, giving a web URL, a file URL or, for an empty
 * topic, an invalid one. HelpTopicFromFile only loads the lines first.
 */
#include "UHelpFile.h"

#include "UCfg.h"

#include <QDir>

QUrl HelpTopic(const QStringList &helpFileLines, int context, const QString &programDir)
{
    if (context <= 0)
        return QUrl();
    for (const QString &raw : helpFileLines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // A line without a key is skipped. A key that is not a number reads as 0, which never
        // matches since context is above 0. Example: "12=intro.htm" with context 12 gives the file
        // URL programDir/intro.htm.
        if (eq <= 0 || StrToIntDef(line.left(eq).trimmed(), 0) != context)
            continue;
        const QString topic = line.mid(eq + 1).trimmed();
        if (topic.isEmpty())
            return QUrl();
        const QUrl url(topic);
        // "C:..." is no scheme worth opening; anything of two letters or more is (http, https, file).
        if (url.isValid() && url.scheme().size() > 1)
            return url;
        return QUrl::fromLocalFile(QDir::isAbsolutePath(topic) ? topic : QDir(programDir).filePath(topic));
    }
    return QUrl();
}

QUrl HelpTopicFromFile(const QString &helpFile, int context, const QString &programDir)
{
    QStringList lines;
    if (!LoadStringsFromFile(helpFile, lines))
        return QUrl();
    return HelpTopic(lines, context, programDir);
}
