/*
 * Tests the translation table loaded from a .lng file: lookup of a text in a language column, the
 * list of language codes, behaviour with a missing file, and where the default file is found.
 * Every lookup row runs against a cp1252 and a UTF-8 file with the same content, so both decodings
 * must give one table. The data files are found through the QUORPBX_SOURCE_DIR environment
 * variable.
 */
#include "UMulLang.h"

#include <QtTest>

namespace {
// If the variable is unset, the path begins at "/tests", the table loads nothing, and the rows
// that expect a translation fail.
QString dataFile(const QString &name)
{
    return qEnvironmentVariable("QUORPBX_SOURCE_DIR") + QStringLiteral("/tests/data/foundation/") + name;
}
} // namespace

class TestMulLang : public QObject
{
    Q_OBJECT
private slots:
    void translate_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("result");
        // Each case is added once per file, and the row name starts with the file name, for
        // example "quorPBX_utf8.lng umlaut".
        for (const char *file : { "quorPBX_cp1252.lng", "quorPBX_utf8.lng" }) {
            const QString f = QString::fromLatin1(file);
            // The lambda adds the named row with the file as its first column and returns it, so
            // that the text, code and result can be streamed after it.
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s %s", file, name) << f; };
            // "&" marks are not part of the key; the first matching row wins
            row("accelerator") << "&Speichern"
                               << "ENG"
                               << "Save";
            row("ascii case") << "SPEICHERN"
                              << "FRA"
                              << "&Enregistrer";
            // column 0 gives the text as the file writes it
            row("source column") << "&speichern"
                                 << "DEU"
                                 << "Speichern";
            row("empty code is column 0") << "speichern"
                                          << ""
                                          << "Speichern";
            // A two-letter code still finds the ENG column, while the lower-case "eng" in the next
            // row finds none and the text stays as it was.
            row("code prefix") << "Abbrechen"
                               << "EN"
                               << "&Cancel";
            row("code case-sensitive") << "Abbrechen"
                                       << "eng"
                                       << "Abbrechen";
            row("unknown language") << "&Speichern"
                                    << "ITA"
                                    << "&Speichern";
            row("row lacks the column") << "&Abbrechen"
                                        << "FRA"
                                        << "&Abbrechen";
            row("empty cell") << "Leer"
                              << "ENG"
                              << "Leer";
            row("umlaut") << QStringLiteral("größe") << "ENG"
                          << "Size";
            // only a to z change case: a different umlaut case is another key
            row("umlaut case") << QStringLiteral("GRÖßE") << "ENG" << QStringLiteral("GRÖßE");
            row("no row") << "Unbekannt"
                          << "ENG"
                          << "Unbekannt";
            row("prefix of a key is no key") << "Speicher"
                                             << "ENG"
                                             << "Speicher";
        }
    }
    void translate()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, result);
        // A fresh table is built per row, so no row depends on another.
        const TMulLang table(dataFile(file));
        QCOMPARE(table.Translate(text, language), result);
    }

    void languages()
    {
        QCOMPARE(TMulLang(dataFile("quorPBX_cp1252.lng")).GetLanguages(), QStringLiteral("DEU\tENG\tFRA"));
        // Equal Lines() of both files shows that the UTF-8 and cp1252 decodings produce identical
        // text.
        QCOMPARE(TMulLang(dataFile("quorPBX_utf8.lng")).Lines(), TMulLang(dataFile("quorPBX_cp1252.lng")).Lines());
    }

    void missingFileChangesNothing()
    {
        const TMulLang table(dataFile("no-such.lng"));
        QCOMPARE(table.GetLanguages(), QString());
        QCOMPARE(table.Translate("&Speichern", "ENG"), QStringLiteral("&Speichern"));
    }

    void defaultFileInProgramDir()
    {
        // QUORPBX_HOME decides the directory of the default file. It is removed afterwards, so
        // later slots see the environment as before.
        qputenv("QUORPBX_HOME", "/opt/quor");
        QCOMPARE(TMulLang::DefaultFileName(), QStringLiteral("/opt/quor/quorPBX.lng"));
        qunsetenv("QUORPBX_HOME");
    }
};

QTEST_GUILESS_MAIN(TestMulLang)
#include "tst_mullang.moc"
