/*
 * Shows the layout's font list and lets the user add or remove fonts. After each change, refresh
 * reloads the list from the global Designer; with no Designer the list is left empty.
 */
#include "UDesigner.h"
#include "UDesignerFiles.h"
#include "UDesignerLink.h"
#include "UDesignerPages.h"
#include "UDesignerTools.h"
#include "UPrompter.h"

#include <QFont>
#include <QFormLayout>
#include <QListWidget>
#include <QPushButton>

TFontsPage::TFontsPage(TForm2 &window)
    : TDesignerPage(window, QStringLiteral("GroupBox_Schriftarten"), QStringLiteral(" Schriftarten "))
{
    ListBox_Fonts = new QListWidget(this);
    ListBox_Fonts->setObjectName(QStringLiteral("ListBox_Fonts"));
    m_form->addRow(ListBox_Fonts);
    connect(addButton(QStringLiteral("Button_AddFont"), QStringLiteral("Hinzufügen...")), &QPushButton::clicked, this,
        &TFontsPage::addFont);
    connect(addButton(QStringLiteral("Button_RemoveFont"), QStringLiteral("Entfernen")), &QPushButton::clicked, this,
        &TFontsPage::removeFont);
}

void TFontsPage::Fill(TDesigner &, const QString &)
{
    refresh();
}

void TFontsPage::refresh()
{
    QStringList fonts;
    if (Designer)
        Designer->GetFonts(fonts);
    ListBox_Fonts->clear();
    ListBox_Fonts->addItems(fonts);
}

void TFontsPage::addFont()
{
    if (!Designer)
        return;
    QFont font(QStringLiteral("Arial"), 10);
    if (!m_window.AskFont(font))
        return;
    // The chosen font is stored as the text DesignerFiles::FontText builds from its family, size
    // and styles; the dialog starts at Arial 10.
    Designer->AddFont(DesignerFiles::FontText(
        font.family(), font.pointSize(), font.bold(), font.italic(), font.underline(), font.strikeOut()));
    refresh();
    m_window.MarkModified();
}

void TFontsPage::removeFont()
{
    const QListWidgetItem *item = ListBox_Fonts->currentItem();
    if (!Designer || !item)
        return;
    const QString text = item->text();
    QStringList fonts;
    Designer->GetFonts(fonts);
    // The index is taken before removal, while the font is still listed, and is -1 when the text
    // is not found; the window gets it only after a successful removal.
    const int index = int(fonts.indexOf(text));
    if (!Designer->RemoveFont(text)) {
        Prompter().Message(
            QStringLiteral("Font \"%1\" konnte nicht entfernt werden. Schriftart in Verwendung").arg(text),
            TPrompter::Warning);
        return;
    }
    m_window.FontRemoved(index);
    refresh();
    m_window.MarkModified();
}
