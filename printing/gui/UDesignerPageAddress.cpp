/*
 * Lets the user place the layout's single address block and pick its two fonts, the address font
 * and the location font. Fill copies an element's position into the fields and, when the window
 * has fonts, its fonts into the window's chosen-font state, which the window shows through
 * ShowFont. Insert and update read both position fields through addressPosition and write to the
 * global Designer. They then ask the window to redraw the canvas and set the modified mark.
 * EnableButtons keeps exactly one of the two buttons usable, depending on whether the block
 * exists.
 */
#include "UCfg.h"
#include "UDesigner.h"
#include "UDesignerFiles.h"
#include "UDesignerLink.h"
#include "UDesignerPages.h"
#include "UDesignerTools.h"
#include "UPrompter.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TAddressPage::TAddressPage(TForm2 &window)
    : TDesignerPage(window, QStringLiteral("GroupBox_Anschrift"), QStringLiteral(" Anschrift einfügen "))
{
    // Defaults in tenths of a millimetre, the same values SetDefaultPosition restores.
    LabeledEdit_Anschrift_PosX
        = addEdit(QStringLiteral("LabeledEdit_Anschrift_PosX"), QStringLiteral("Position X (in 1/10 mm)"), "200");
    LabeledEdit_Anschrift_PosY
        = addEdit(QStringLiteral("LabeledEdit_Anschrift_PosY"), QStringLiteral("Position Y (in 1/10 mm)"), "500");
    auto *fontAddress
        = addButton(QStringLiteral("Button_FontAnschrift"), QStringLiteral("Anschrift-Schriftart wählen..."));
    Label_AnschriftFont = makeLabel(QStringLiteral("Label_AnschriftFont"));
    m_form->addRow(QStringLiteral("Aktuell:"), Label_AnschriftFont);
    auto *fontLocation
        = addButton(QStringLiteral("Button_FontStandort"), QStringLiteral("Standort-Schriftart wählen..."));
    Label_StandortFont = makeLabel(QStringLiteral("Label_StandortFont"));
    m_form->addRow(QStringLiteral("Aktuell:"), Label_StandortFont);
    Button_InsertAnschrift = addButton(QStringLiteral("Button_InsertAnschrift"), QStringLiteral("Einfügen"));
    Button_UpdateAnschrift = addButton(QStringLiteral("Button_UpdateAnschrift"), QStringLiteral("Übernehmen"));
    // The font buttons only tell the window which purpose to choose a font for; the choice is kept
    // by the window and read back through ChosenFont.
    connect(fontAddress, &QPushButton::clicked, this, [this] { m_window.FontButtonClick(TForm2::AddressFont); });
    connect(fontLocation, &QPushButton::clicked, this, [this] { m_window.FontButtonClick(TForm2::LocationFont); });
    connect(Button_InsertAnschrift, &QPushButton::clicked, this, &TAddressPage::insertAddress);
    connect(Button_UpdateAnschrift, &QPushButton::clicked, this, &TAddressPage::updateAddress);
}

void TAddressPage::EnableButtons(const TDesigner &d)
{
    Button_InsertAnschrift->setEnabled(!d.HasAddressBlock());
    Button_UpdateAnschrift->setEnabled(d.HasAddressBlock());
}

void TAddressPage::SetDefaultPosition()
{
    LabeledEdit_Anschrift_PosX->setText(QStringLiteral("200"));
    LabeledEdit_Anschrift_PosY->setText(QStringLiteral("500"));
}

void TAddressPage::Fill(TDesigner &d, const QString &element)
{
    // A category node gives an empty name; the fields then keep what they hold.
    if (element.isEmpty())
        return;
    int x = 0, y = 0;
    d.GetPosition(element, x, y);
    LabeledEdit_Anschrift_PosX->setText(QString::number(x));
    LabeledEdit_Anschrift_PosY->setText(QString::number(y));
    if (m_window.HasFonts()) {
        m_window.SetChosenFont(TForm2::AddressFont, d.GetAddressFont());
        m_window.SetChosenFont(TForm2::LocationFont, d.GetLocationFont());
    }
}

void TAddressPage::ShowFont(int purpose, const QString &font)
{
    if (purpose == TForm2::AddressFont)
        Label_AnschriftFont->setText(font);
    else if (purpose == TForm2::LocationFont)
        Label_StandortFont->setText(font);
}

bool TAddressPage::addressPosition(int &x, int &y)
{
    // Both fields are checked before either is read, so x and y stay unchanged when one is not a
    // number; only the first bad field is reported.
    for (QLineEdit *e : { LabeledEdit_Anschrift_PosX, LabeledEdit_Anschrift_PosY }) {
        if (!ParseInt(e->text())) {
            // Logged like any unhandled error, and told to the user, who would otherwise see
            // nothing happen.
            const QString message = QStringLiteral("'%1' ist kein gültiger Integerwert").arg(e->text());
            DesignerFiles::AppendErrorLog(m_window.ErrorLogFile(), QStringLiteral("EConvertError"), message);
            Prompter().Message(message, TPrompter::Error);
            return false;
        }
    }
    x = *ParseInt(LabeledEdit_Anschrift_PosX->text());
    y = *ParseInt(LabeledEdit_Anschrift_PosY->text());
    return true;
}

void TAddressPage::insertAddress()
{
    if (!Designer)
        return;
    if (!m_window.HasFonts()) {
        Prompter().Message(TForm2::NoFontsInsert, TPrompter::Warning);
        return;
    }
    int x = 0, y = 0;
    if (!addressPosition(x, y))
        return;
    // A block without a chosen font takes the first one: the file cannot name "no font", and
    // reading it back would drop the block.
    const QString name = Designer->AddAddressBlock(
        x, y, qMax(0, m_window.ChosenFont(TForm2::AddressFont)), qMax(0, m_window.ChosenFont(TForm2::LocationFont)));
    if (!name.isEmpty()) {
        m_window.AddNodeUnder(QStringLiteral("Anschrift"), name);
        EnableButtons(*Designer);
        m_window.MarkModified();
    }
    // Redrawn even when no block was added.
    m_window.RedrawCanvas();
}

void TAddressPage::updateAddress()
{
    if (!Designer || !Designer->HasAddressBlock())
        return;
    // A negative chosen font means none is chosen, and the block keeps its current font.
    if (m_window.ChosenFont(TForm2::AddressFont) >= 0)
        Designer->SetAddressFont(m_window.ChosenFont(TForm2::AddressFont));
    if (m_window.ChosenFont(TForm2::LocationFont) >= 0)
        Designer->SetLocationFont(m_window.ChosenFont(TForm2::LocationFont));
    int x = 0, y = 0;
    // A bad position is reported and skipped, but the font changes above still stand and the
    // layout is still marked modified.
    if (addressPosition(x, y))
        Designer->SetPosition(QStringLiteral("Anschrift"), x, y);
    m_window.RedrawCanvas();
    m_window.MarkModified();
}
