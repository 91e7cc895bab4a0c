/*
 * Tests the invoice archive page against files that SaveInvoiceArchive writes under a temporary
 * folder, which QUORPBX_HOME points at. initTestCase writes four files once, and every test reads
 * that same archive. The tests drive the page by setting list rows and calling its click handlers
 * directly, then read the lists back as text. Previews land in a handler that stores their lines
 * in m_previewed, so a reprint is checked line by line. Tests run in order and leave traces:
 * reprint deletes a file that folderByKeys then expects to be gone.
 */
#include "ScriptedPrompter.h"
#include "UCfg.h"
#include "UMandant.h"
#include "UReKuFR.h"
#include "UReKuOut.h"
#include "URechnungsauswertung.h"

#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

// The archive page on an archive written into a temporary program folder.
class TestInvoiceArchive : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Lines of the last preview shown; cleared before each preview, so an empty list means none
    // was shown.
    QStringList m_previewed;

    // Texts of the list's rows, top to bottom, so whole lists can be compared at once.
    static QStringList entries(QListWidget *l)
    {
        QStringList t;
        for (int i = 0; i < l->count(); ++i)
            t << l->item(i)->text();
        return t;
    }
    // The file list shows each name padded with blanks to 35 characters, so expected names are
    // padded the same way.
    static QString padded(const QString &name) { return name.leftJustified(35, ' '); }

private slots:
    void initTestCase()
    {
        // Set before any page exists, so SaveInvoiceArchive, InvoiceArchivePath and the page all
        // use the temporary folder; missingArchive swaps it for a moment.
        qputenv("QUORPBX_HOME", m_home.path().toUtf8());
        // The result argument is left untouched.
        SetPreviewHandler([this](const QStringList &list, int &) { m_previewed = list; });
        // hiddenWithoutRight swaps this for rights without KX and restores it afterwards.
        UserRights = ",KX,T1,";
        // Seven-digit numbers land in the folder "0001"; the short number 12 stays directly in the
        // archive, which the lists test expects as "." among the folders.
        QVERIFY(SaveInvoiceArchive("20240201_0001001.BRE", { "B", "T Rechnung 0001001;0;0", "E" }));
        QVERIFY(SaveInvoiceArchive("20240201_0001001.EVN", { "B", "T 0301234***;0;0", "E" }));
        QVERIFY(SaveInvoiceArchive("20240201_0001000.BRE", { "B", "E" }));
        QVERIFY(SaveInvoiceArchive("20240201_12.BRE", { "B", "T Rechnung 12;0;0", "E" }));
    }
    void cleanupTestCase()
    {
        SetPreviewHandler({});
        UserRights.clear();
        qunsetenv("QUORPBX_HOME");
    }

    // Folders, the filters, and files of short numbers directly in "Rechnung/".
    void lists()
    {
        TPage_Rechnungsauswertung page;
        page.PageShown();
        // "." is the archive folder itself, listed before the subfolder.
        QCOMPARE(entries(page.ListBox_RechDirs), QStringList({ ".", "0001" }));
        page.ListBox_RechDirs->setCurrentRow(1);
        page.ListBox_RechDirsClick();
        QCOMPARE(entries(page.ListBox_RechFiles),
            QStringList(
                { padded("20240201_0001000.BRE"), padded("20240201_0001001.BRE"), padded("20240201_0001001.EVN") }));
        // After a folder is read, its first file is selected.
        QCOMPARE(page.ListBox_RechFiles->currentRow(), 0);
        QCOMPARE(page.ListBox_RechDirs->currentRow(), 1); // the folder stays chosen
        // Each filter change is followed by ListBox_RechDirsClick, which reads the file list again
        // under the boxes' new state.
        page.CheckBox_RechRechnung->setChecked(false);
        page.ListBox_RechDirsClick();
        QCOMPARE(entries(page.ListBox_RechFiles), QStringList({ padded("20240201_0001001.EVN") }));
        page.CheckBox_RechEVN->setChecked(false);
        page.ListBox_RechDirsClick();
        QVERIFY(entries(page.ListBox_RechFiles).isEmpty());
        page.CheckBox_RechRechnung->setChecked(true);
        page.ListBox_RechDirs->setCurrentRow(0);
        page.ListBox_RechDirsClick();
        // With the filters on again, the root folder shows only the short-numbered file.
        QCOMPARE(entries(page.ListBox_RechFiles), QStringList({ padded("20240201_12.BRE") }));
    }

    // The stored pages come back as laid out; a file gone since is reported.
    void reprint()
    {
        ScriptedPrompter prompter;
        TPage_Rechnungsauswertung page;
        page.PageShown();
        page.ListBox_RechDirs->setCurrentRow(1);
        page.ListBox_RechDirsClick();
        // Row 1 is 0001001.BRE, since the rows are sorted by name.
        page.ListBox_RechFiles->setCurrentRow(1);
        m_previewed.clear();
        page.Button_RechVorschauClick();
        QCOMPARE(m_previewed, QStringList({ "B", "T Rechnung 0001001;0;0", "E" }));
        // The preview button sets previewing, not printing.
        QVERIFY(DoPreview && !DoPrint);

        // The file is removed without the page knowing; reprinting row 0 then fails, shows
        // nothing, and the prompter's message names the missing file.
        QVERIFY(QFile::remove(InvoiceArchivePath("20240201_0001000.BRE")));
        page.ListBox_RechFiles->setCurrentRow(0);
        m_previewed.clear();
        QVERIFY(!page.ReprintStoredInvoice(true));
        QVERIFY(m_previewed.isEmpty());
        QVERIFY(prompter.texts().join('\n').contains("20240201_0001000.BRE"));
        // The list is read again without the vanished file.
        QVERIFY(!entries(page.ListBox_RechFiles).contains(padded("20240201_0001000.BRE")));
    }

    // A folder chosen with the arrow keys lists its own files.
    void folderByKeys()
    {
        TPage_Rechnungsauswertung page;
        page.PageShown();
        page.ListBox_RechDirs->setCurrentRow(0);
        page.ListBox_RechDirsClick();
        QCOMPARE(entries(page.ListBox_RechFiles), QStringList({ padded("20240201_12.BRE") }));
        // Down arrow alone moves the row and lists the new folder's files, with no call to the
        // click handler.
        QTest::keyClick(page.ListBox_RechDirs, Qt::Key_Down);
        QCOMPARE(page.ListBox_RechDirs->currentRow(), 1);
        // (The reprint test removed 0001000.)
        QCOMPARE(entries(page.ListBox_RechFiles),
            QStringList({ padded("20240201_0001001.BRE"), padded("20240201_0001001.EVN") }));
        QTest::keyClick(page.ListBox_RechDirs, Qt::Key_Up);
        QCOMPARE(entries(page.ListBox_RechFiles), QStringList({ padded("20240201_12.BRE") }));
    }

    // A reprint shows every name as it was printed, letters outside cp1252 too; an archive
    // of a document cp1252 can hold stays a cp1252 file, and one written before still reads.
    void reprintKeepsEveryLetter()
    {
        // Ł and ř lie outside cp1252, while ü and € lie inside it; the first file therefore needs
        // more than cp1252, and the second does not.
        const QStringList original { "B", "F Arial;10;", "T Łukasz Dvořák;100;200", "T Müller, 12,34 €;100;240", "E" };
        QVERIFY(SaveInvoiceArchive("20240301_0002001.BRE", original));
        const QStringList plain { "B", "T Müller, 12,34 €;100;240", "E" };
        QVERIFY(SaveInvoiceArchive("20240301_0002002.BRE", plain));
        QFile earlier(InvoiceArchivePath("20240301_0002003.BRE"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        // Raw bytes with CR LF line ends, as an archive written earlier; the third expected list
        // says how they must read back.
        earlier.write("B\r\nT M\xfcller \x80;0;0\r\nE\r\n");
        earlier.close();

        TPage_Rechnungsauswertung page;
        page.PageShown();
        // The folder is found by name, because its row depends on which other folders exist.
        page.ListBox_RechDirs->setCurrentRow(int(entries(page.ListBox_RechDirs).indexOf("0002")));
        page.ListBox_RechDirsClick();
        QCOMPARE(page.ListBox_RechFiles->count(), 3);
        const QList<QStringList> expected { original, plain, { "B", "T Müller €;0;0", "E" } };
        for (int i = 0; i < 3; ++i) {
            page.ListBox_RechFiles->setCurrentRow(i);
            m_previewed.clear();
            page.Button_RechVorschauClick();
            QCOMPARE(m_previewed, expected.at(i));
        }
        QFile written(InvoiceArchivePath("20240301_0002002.BRE"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // A document cp1252 can hold is stored byte for byte in that encoding, the same form as
        // the earlier file.
        QCOMPARE(written.readAll(), QByteArray("B\r\nT M\xfcller, 12,34 \x80;100;240\r\nE\r\n"));
        // Removing the folder leaves the other tests their original lists.
        QDir(m_home.filePath("Rechnung/0002")).removeRecursively();
    }

    // A reprint shows what was printed whatever the texts hold: line breaks (a town typed over
    // two lines) and backslashes; an archive written before with a backslash reads as it was.
    void reprintKeepsLineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        // Each row puts one text into a printed line; the preview must give back the same lines
        // unchanged.
        QTest::newRow("line feed") << "Berlin\nMitte";
        QTest::newRow("CR LF") << "Berlin\r\nMitte";
        QTest::newRow("CR alone, at the end") << "Berlin\r";
        QTest::newRow("backslashes") << "C:\\neu\\\\rot\\";
        QTest::newRow("backslash and break") << "a\\n\nb";
    }
    void reprintKeepsLineBreaks()
    {
        QFETCH(QString, text);
        const QStringList printed { "B", "F Arial;10;", "T " + text + ";100;200", "T Mitte;100;240", "E" };
        QVERIFY(SaveInvoiceArchive("20240401_0003001.BRE", printed));
        QFile earlier(InvoiceArchivePath("20240401_0003002.BRE"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        // An earlier archive holding a backslash followed by n must read as those two characters,
        // not as a line break.
        earlier.write("B\r\nT C:\\neu\\rot;0;0\r\nE\r\n");
        earlier.close();

        TPage_Rechnungsauswertung page;
        page.PageShown();
        page.ListBox_RechDirs->setCurrentRow(int(entries(page.ListBox_RechDirs).indexOf("0003")));
        page.ListBox_RechDirsClick();
        // Two files: the one just saved and the earlier one, written fresh for each data row.
        QCOMPARE(page.ListBox_RechFiles->count(), 2);
        const QList<QStringList> expected { printed, { "B", "T C:\\neu\\rot;0;0", "E" } };
        for (int i = 0; i < 2; ++i) {
            page.ListBox_RechFiles->setCurrentRow(i);
            m_previewed.clear();
            page.Button_RechVorschauClick();
            QCOMPARE(m_previewed, expected.at(i));
        }
        QDir(m_home.filePath("Rechnung/0003")).removeRecursively();
    }

    // Only a user who may see the call evaluation sees its archive.
    void hiddenWithoutRight_data()
    {
        QTest::addColumn<QString>("rights");
        // Neither set of rights holds KX, which the rights from initTestCase do.
        QTest::newRow("NG") << ",NG,T1,";
        QTest::newRow("NK") << ",NK,T1,";
    }
    void hiddenWithoutRight()
    {
        QFETCH(QString, rights);
        const QString saved = UserRights;
        UserRights = rights;
        TPage_Rechnungsauswertung page;
        page.PageShown();
        // Without the right, no folders are listed and a reprint is refused.
        QVERIFY(entries(page.ListBox_RechDirs).isEmpty());
        QVERIFY(!page.ReprintStoredInvoice(true));
        UserRights = saved;
    }

    // No archive folder at all: empty lists.
    void missingArchive()
    {
        // A fresh empty folder has no Rechnung subfolder; the variable is set back afterwards for
        // any later test.
        QTemporaryDir other;
        qputenv("QUORPBX_HOME", other.path().toUtf8());
        TPage_Rechnungsauswertung page;
        page.PageShown();
        QVERIFY(entries(page.ListBox_RechDirs).isEmpty());
        QVERIFY(entries(page.ListBox_RechFiles).isEmpty());
        qputenv("QUORPBX_HOME", m_home.path().toUtf8());
    }
};

QTEST_MAIN(TestInvoiceArchive)
#include "tst_invoicearchive.moc"
