/*
 * Loads a list of replacement macros from a text file into a sorted list, shows the loaded file's
 * name, and selects the first entry the search field matches as the user types. Entries gives the
 * list's rows in their shown, sorted order, so the index FindMacro returns is the row to select.
 */
#include "UCfg.h"
#include "UDesignerFiles.h"
#include "UDesignerPages.h"
#include "UDesignerTools.h"
#include "UPrompter.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

TMacrosPage::TMacrosPage(TForm2 &window)
    : TDesignerPage(
        window, QStringLiteral("GroupBox_Ersetzungsmakros"), QStringLiteral(" Verwaltung von Ersetzungsmakros "))
{
    Label_LoadedMacroList = makeLabel(QStringLiteral("Label_LoadedMacroList"));
    m_form->addRow(QStringLiteral("Geladen:"), Label_LoadedMacroList);
    connect(addButton(QStringLiteral("Button_LoadMacroList"), QStringLiteral("Makroliste laden...")),
        &QPushButton::clicked, this, &TMacrosPage::Button_LoadMacroListClick);
    connect(addButton(QStringLiteral("Button_ClearMacroList"), QStringLiteral("Liste leeren")), &QPushButton::clicked,
        this, &TMacrosPage::Button_ClearMacroListClick);
    Edit_SearchMacro = new QLineEdit(this);
    Edit_SearchMacro->setObjectName(QStringLiteral("Edit_SearchMacro"));
    Edit_SearchMacro->setToolTip(QStringLiteral("Makrosuche durch Eingabe von Makronamen"));
    Edit_SearchMacro->setPlaceholderText(Edit_SearchMacro->toolTip());
    m_form->addRow(Edit_SearchMacro);
    connect(Edit_SearchMacro, &QLineEdit::textChanged, this, &TMacrosPage::Edit_SearchMacroChange);
    ListBox_MacroList = new QListWidget(this);
    ListBox_MacroList->setObjectName(QStringLiteral("ListBox_MacroList"));
    // Sorting applies to every later addItems, so a loaded file's lines appear sorted, not in file
    // order.
    ListBox_MacroList->setSortingEnabled(true);
    m_form->addRow(ListBox_MacroList);
}

void TMacrosPage::LoadMacroList(const QString &path)
{
    QStringList lines;
    // A file that cannot be read clears the list, the name and the search field, so no older list
    // stays shown.
    if (!LoadStringsFromFile(path, lines)) {
        Button_ClearMacroListClick();
        return;
    }
    ListBox_MacroList->clear();
    ListBox_MacroList->addItems(lines);
    // Only the file name is shown, without its folder.
    Label_LoadedMacroList->setText(QFileInfo(path).fileName());
}

void TMacrosPage::Button_LoadMacroListClick()
{
    const QString file = Prompter().OpenFile(
        QStringLiteral("Ersetzungsmakroliste laden..."), ProgramDir(), QStringLiteral("Textdateien (*.txt)"));
    if (!file.isEmpty())
        LoadMacroList(file);
}

void TMacrosPage::Button_ClearMacroListClick()
{
    ListBox_MacroList->clear();
    Label_LoadedMacroList->clear();
    Edit_SearchMacro->clear();
}

QStringList TMacrosPage::Entries() const
{
    QStringList entries;
    for (int i = 0; i < ListBox_MacroList->count(); ++i)
        entries << ListBox_MacroList->item(i)->text();
    return entries;
}

void TMacrosPage::Edit_SearchMacroChange()
{
    const int found = DesignerFiles::FindMacro(Entries(), Edit_SearchMacro->text());
    // No match keeps the row selected before.
    if (found >= 0)
        ListBox_MacroList->setCurrentRow(found);
}
