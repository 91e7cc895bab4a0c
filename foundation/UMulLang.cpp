/*
 * Loads the translation table as lines and looks a text up by its ASCII-uppercased key, in the
 * column whose header code starts with the wanted language; every miss gives the input text back.
 */
#include "UMulLang.h"

#include "UCfg.h"

#include <QFile>
#include <QStringDecoder>

namespace {
// Only a to z change: umlauts that differ in case stay different keys.
QString upperAscii(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

QString decodeTable(const QByteArray &bytes)
{
    // Stateless, so any invalid byte sets the error and the whole table is read as cp1252 instead.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        // A UTF-8 signature, if an editor added one, is not part of the header's first code.
        return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    }
    return FromCp1252(bytes);
}
} // namespace

QString GetTabField(const QString &line, int n)
{
    return GetToken(line, n, QStringLiteral("\t"));
}

TMulLang::TMulLang(const QString &fileName)
{
    QFile f(fileName);
    if (f.open(QIODevice::ReadOnly))
        m_lines = SplitTextLines(decodeTable(f.readAll()));
}

QString TMulLang::DefaultFileName()
{
    return ProgramDir() + QStringLiteral("quorPBX.lng");
}

QString TMulLang::Translate(const QString &text, const QString &language) const
{
    if (m_lines.isEmpty())
        return text;
    const QString key = QString(text).remove(QLatin1Char('&'));

    // The first header code starting with language wins; an empty language matches column 0.
    const QStringList codes = m_lines.first().split(QLatin1Char('\t'));
    int column = -1;
    for (int i = 0; i < codes.size(); ++i)
        if (codes.at(i).startsWith(language)) {
            column = i;
            break;
        }
    if (column < 0)
        return text;

    // E.g. "&Datei" becomes key "Datei" and wanted "DATEI\t", which matches a row starting
    // "datei\t"; the first such row wins, even when its cell is empty.
    const QString wanted = upperAscii(key) + QLatin1Char('\t');
    for (qsizetype i = 1; i < m_lines.size(); ++i) {
        const QString &line = m_lines.at(i);
        if (upperAscii(line.left(wanted.size())) != wanted)
            continue;
        const QString field = GetTabField(line, column);
        return field.isEmpty() ? text : field;
    }
    return text;
}

QString TMulLang::GetLanguages() const
{
    return m_lines.isEmpty() ? QString() : m_lines.first();
}
