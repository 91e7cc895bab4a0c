/*
 * Tests TranslateForm and RestoreForm on the widget tree Form builds, with a translation table
 * loaded from a cp1252 language file in the test data. TranslateForm replaces captions and tool
 * tips with the chosen language's texts and keeps what it replaced, so RestoreForm can put those
 * texts back. The tests pin down which kinds of control are translated, which keep their content,
 * and that a child window is left alone. A second TranslateForm looks up the texts shown at that
 * moment, and what it keeps replaces what the first pass kept.
 */
#include "UMulLangForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Test data is found through QUORPBX_SOURCE_DIR. When the variable is unset, the path starts at
// /tests.
QString dataFile(const QString &name)
{
    return qEnvironmentVariable("QUORPBX_SOURCE_DIR") + QStringLiteral("/tests/data/foundation/") + name;
}

// Creates a named child and adds it to the parent's layout when there is one; without a layout the
// child is only parented. get() finds controls by the name set here.
template <class T> T *make(QWidget *parent, const char *name)
{
    auto *w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    if (parent && parent->layout())
        parent->layout()->addWidget(w);
    return w;
}

// A window with one control of each kind the translation treats differently.
struct Form
{
    QWidget window;
    Form()
    {
        window.setObjectName("Form_Test");
        window.setWindowTitle("Einstellungen");
        window.setToolTip("Hilfe");
        // The layout must exist before make() is called on this window, or the children would not
        // be placed into it.
        new QVBoxLayout(&window);
        make<QLabel>(&window, "Label_Groesse")->setText(QStringLiteral("Größe"));
        auto *save = make<QPushButton>(&window, "Button_EinstSave");
        save->setText("&Speichern");
        save->setToolTip("Speichern");
        auto *group = make<QGroupBox>(&window, "GroupBox_Datei");
        group->setTitle(QStringLiteral("Datei öffnen"));
        new QVBoxLayout(group);
        make<QCheckBox>(group, "CheckBox_Leer")->setText("Leer");
        auto *edit = make<QLineEdit>(group, "Edit_Name");
        edit->setText("Speichern");
        edit->setToolTip("Abbrechen");
        auto *tabs = make<QTabWidget>(&window, "PageControl");
        // The page is created without a parent. addTab reparents it into the tab widget, so the
        // button on it is still a descendant of the window.
        auto *page = new QWidget;
        page->setObjectName("TabSheet_Abbrechen");
        tabs->addTab(page, "Abbrechen");
        tabs->setTabToolTip(0, "Hilfe");
        new QVBoxLayout(page);
        make<QPushButton>(page, "Button_OnPage")->setText("Hilfe");
        auto *combo = make<QComboBox>(&window, "ComboBox_Edit");
        combo->setEditable(true);
        // An editable combo box shows edit text, which the test expects to be translated, unlike
        // the items of ComboBox_List.
        combo->setEditText("Speichern");
        auto *list = make<QComboBox>(&window, "ComboBox_List");
        list->addItems({ "Speichern", "Hilfe" });
        make<QTextEdit>(&window, "Memo_Text")->setPlainText("Speichern");
        // A QDialog child is a window of its own, and the test expects TranslateForm to leave its
        // title alone.
        auto *child = new QDialog(&window);
        child->setObjectName("Dialog_Child");
        child->setWindowTitle("Hilfe");
    }
    // findChild searches all descendants, so controls inside the group box and the tab page are
    // found too. It returns nullptr for an unknown name.
    template <class T> T *get(const char *name) { return window.findChild<T *>(QString::fromLatin1(name)); }
};
} // namespace

class TestMulLangForm : public QObject
{
    Q_OBJECT
private slots:
    void translateAndRestore()
    {
        const TMulLang table(dataFile("quorPBX_cp1252.lng"));
        Form f;
        TranslateForm(table, &f.window, "ENG");
        QCOMPARE(f.window.windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(f.window.toolTip(), QStringLiteral("Help"));
        QCOMPARE(f.get<QLabel>("Label_Groesse")->text(), QStringLiteral("Size"));
        QCOMPARE(f.get<QPushButton>("Button_EinstSave")->text(), QStringLiteral("Save"));
        QCOMPARE(f.get<QPushButton>("Button_EinstSave")->toolTip(), QStringLiteral("Save"));
        QCOMPARE(f.get<QGroupBox>("GroupBox_Datei")->title(), QStringLiteral("Open file"));
        QCOMPARE(f.get<QCheckBox>("CheckBox_Leer")->text(), QStringLiteral("Leer")); // empty cell
        // an edit keeps its content; only its tool tip is translated
        QCOMPARE(f.get<QLineEdit>("Edit_Name")->text(), QStringLiteral("Speichern"));
        // The tool tip Abbrechen becomes &Cancel with its ampersand, as the tab text of the same
        // word does.
        QCOMPARE(f.get<QLineEdit>("Edit_Name")->toolTip(), QStringLiteral("&Cancel"));
        QCOMPARE(f.get<QTextEdit>("Memo_Text")->toPlainText(), QStringLiteral("Speichern"));
        auto *tabs = f.get<QTabWidget>("PageControl");
        QCOMPARE(tabs->tabText(0), QStringLiteral("&Cancel"));
        QCOMPARE(tabs->tabToolTip(0), QStringLiteral("Help"));
        QCOMPARE(f.get<QPushButton>("Button_OnPage")->text(), QStringLiteral("Help"));
        QCOMPARE(f.get<QComboBox>("ComboBox_Edit")->currentText(), QStringLiteral("Save"));
        // the items of a combo box are data, not captions
        QCOMPARE(f.get<QComboBox>("ComboBox_List")->itemText(0), QStringLiteral("Speichern"));
        // Translation does not touch the selection of a list combo box.
        QCOMPARE(f.get<QComboBox>("ComboBox_List")->currentIndex(), 0);
        // other windows translate themselves when they are shown
        QCOMPARE(f.get<QDialog>("Dialog_Child")->windowTitle(), QStringLiteral("Hilfe"));

        // Puts back the kept texts of every control the translation changed.
        RestoreForm(&f.window);
        QCOMPARE(f.window.windowTitle(), QStringLiteral("Einstellungen"));
        QCOMPARE(f.window.toolTip(), QStringLiteral("Hilfe"));
        QCOMPARE(f.get<QPushButton>("Button_EinstSave")->text(), QStringLiteral("&Speichern"));
        QCOMPARE(f.get<QPushButton>("Button_EinstSave")->toolTip(), QStringLiteral("Speichern"));
        QCOMPARE(f.get<QGroupBox>("GroupBox_Datei")->title(), QStringLiteral("Datei öffnen"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Abbrechen"));
        QCOMPARE(f.get<QComboBox>("ComboBox_Edit")->currentText(), QStringLiteral("Speichern"));
        // edits are not restored: the tool tip keeps its last translation
        QCOMPARE(f.get<QLineEdit>("Edit_Name")->toolTip(), QStringLiteral("&Cancel"));

        // After the restore the German texts are shown again, so FRA is looked up from them.
        TranslateForm(table, &f.window, "FRA");
        QCOMPARE(f.get<QPushButton>("Button_EinstSave")->text(), QStringLiteral("&Enregistrer"));
        QCOMPARE(f.window.windowTitle(), QStringLiteral("Réglages"));
    }

    void translateTwiceKeepsFirstTranslation()
    {
        const TMulLang table(dataFile("quorPBX_cp1252.lng"));
        Form f;
        TranslateForm(table, &f.window, "ENG");
        TranslateForm(table, &f.window, "FRA"); // "Save" has no row: stays
        // The second pass looks up the text now shown, Save, not the German original. Having no
        // row, Save stays.
        QCOMPARE(f.get<QPushButton>("Button_EinstSave")->text(), QStringLiteral("Save"));
        // The second pass kept the English texts as the ones it replaced, so RestoreForm brings
        // back Save and Settings, not the German captions.
        RestoreForm(&f.window);
        QCOMPARE(f.get<QPushButton>("Button_EinstSave")->text(), QStringLiteral("Save"));
        QCOMPARE(f.window.windowTitle(), QStringLiteral("Settings"));
    }

    void restoreWithoutTranslationKeepsTexts()
    {
        Form f;
        // With no translation before it, there is nothing kept to restore, and every text stays as
        // built.
        RestoreForm(&f.window);
        QCOMPARE(f.window.windowTitle(), QStringLiteral("Einstellungen"));
        QCOMPARE(f.get<QPushButton>("Button_EinstSave")->text(), QStringLiteral("&Speichern"));
        QCOMPARE(f.get<QTabWidget>("PageControl")->tabText(0), QStringLiteral("Abbrechen"));
    }

    void keptTextsInHelpKeyword()
    {
        const TMulLang table(dataFile("quorPBX_cp1252.lng"));
        Form f;
        TranslateForm(table, &f.window, "ENG");
        // The kept caption and the kept tool tip are stored in kHelpKeywordProperty, joined by the
        // character 0xFF. The line edit, whose text is not translated, gets no such property.
        QCOMPARE(f.get<QPushButton>("Button_EinstSave")->property(kHelpKeywordProperty).toString(),
            QStringLiteral("&Speichern") + QChar(0xFF) + QStringLiteral("Speichern"));
        QVERIFY(!f.get<QLineEdit>("Edit_Name")->property(kHelpKeywordProperty).isValid());
    }
};

QTEST_MAIN(TestMulLangForm)
#include "tst_mullangform.moc"
