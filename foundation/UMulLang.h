#pragma once

#include <QString>
#include <QStringList>

// The translation table "quorPBX.lng": line 0 names the language of each TAB-separated
// column ("DEU", ...), every further line is one text in all languages, column 0 being the
// German text as the program writes it (without "&" marks). A missing file, language, row
// or cell gives the input text back. Windows are translated by TranslateForm and
// RestoreForm in foundation/gui/UMulLangForm.h.
class TMulLang
{
public:
    TMulLang() = default;
    // Reads the file: cp1252, or UTF-8 when the bytes are valid UTF-8. Errors give an empty table.
    explicit TMulLang(const QString &fileName);

    // ProgramDir() + "quorPBX.lng".
    static QString DefaultFileName();

    QString Translate(const QString &text, const QString &language) const;
    // The header line (TAB-separated codes); empty for an empty table.
    QString GetLanguages() const;
    const QStringList &Lines() const { return m_lines; }
    void SetLines(const QStringList &lines) { m_lines = lines; }

private:
    QStringList m_lines;
};

// Field n of a TAB-separated line; the table's own name for GetToken(line, n, "\t").
QString GetTabField(const QString &line, int n);
