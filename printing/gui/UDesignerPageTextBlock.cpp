/*
 * Shows and edits a selected text block. Fill copies the element's lines, position, letter
 * spacing, font and page code into the controls. updateTextBlock writes them back to the element
 * named by the tree's current node. The font is chosen from the window's popup, the window keeps
 * its index, and ShowFont displays it here.
 */
#include "UDesigner.h"
#include "UDesignerLink.h"
#include "UDesignerPages.h"
#include "UDesignerTools.h"
#include "UFormFile.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace DesignerControls;

TTextBlockPage::TTextBlockPage(TForm2 &window)
    : TDesignerPage(window, QStringLiteral("GroupBox_EditTextBlock"), QStringLiteral(" Textblockeigenschaften "))
{
    Memo_TextBlockContent = new QPlainTextEdit(this);
    Memo_TextBlockContent->setObjectName(QStringLiteral("Memo_TextBlockContent"));
    // Without wrapping, each visible line is one line of the block.
    Memo_TextBlockContent->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_form->addRow(Memo_TextBlockContent);
    LabeledEdit_TextBlock_PosX
        = addEdit(QStringLiteral("LabeledEdit_TextBlock_PosX"), QStringLiteral("Position X (in 1/10 mm)"));
    LabeledEdit_TextBlock_PosY
        = addEdit(QStringLiteral("LabeledEdit_TextBlock_PosY"), QStringLiteral("Position Y (in 1/10 mm)"));
    LabeledEdit_TextBlock_CharDiff = addEdit(
        QStringLiteral("LabeledEdit_TextBlock_CharDiff"), QStringLiteral("Abstand zwischen Buchstaben (in 1/10 mm)"));
    Label_TextBlockFont = makeLabel(QStringLiteral("Label_TextBlockFont"));
    m_form->addRow(QStringLiteral("Aktueller Font:"), Label_TextBlockFont);
    connect(addButton(QStringLiteral("Button_TextblockFont"), QStringLiteral("Schriftart auswählen...")),
        &QPushButton::clicked, this, [this] { m_window.FontButtonClick(TForm2::TextBlockFont); });
    ComboBox_AktTextBlockPosCode
        = addCombo(QStringLiteral("ComboBox_AktTextBlockPosCode"), QStringLiteral("Positionierung:"));
    FillPageCodeBox(ComboBox_AktTextBlockPosCode);
    connect(addButton(QStringLiteral("Button_UpdateTextBlock"), QStringLiteral("Übernehmen")), &QPushButton::clicked,
        this, &TTextBlockPage::updateTextBlock);
    // The memo gets the replacement-macro popup, and the window's filter swallows ";" typed into
    // it.
    m_window.AddMacroTarget(Memo_TextBlockContent);
}

void TTextBlockPage::Fill(TDesigner &d, const QString &element)
{
    QStringList lines;
    d.GetTextBlockLines(element, lines);
    Memo_TextBlockContent->setPlainText(lines.join(QLatin1Char('\n')));
    int x = 0, y = 0;
    d.GetPosition(element, x, y);
    LabeledEdit_TextBlock_PosX->setText(QString::number(x));
    LabeledEdit_TextBlock_PosY->setText(QString::number(y));
    LabeledEdit_TextBlock_CharDiff->setText(QString::number(d.GetLetterSpacing(element)));
    // With no fonts in the document the window's chosen font is left untouched.
    if (m_window.HasFonts())
        m_window.SetChosenFont(TForm2::TextBlockFont, d.GetFont(element));
    ShowPageCode(ComboBox_AktTextBlockPosCode, d.GetPageCode(element));
}

void TTextBlockPage::ShowFont(int purpose, const QString &font)
{
    if (purpose == TForm2::TextBlockFont)
        Label_TextBlockFont->setText(font);
}

void TTextBlockPage::updateTextBlock()
{
    const QString name = m_window.SelectedElementName();
    // Nothing happens without a designer or when the current tree node is not an element.
    if (!Designer || name.isEmpty())
        return;
    const QStringList lines = MemoLines(Memo_TextBlockContent);
    // When RefuseSeparator rejects the lines, nothing at all is stored.
    if (RefuseSeparator(lines, QStringLiteral("übernommen")))
        return;
    // Text blocks are always stored left aligned. The text goes first, then the position, then the
    // canvas is redrawn and the document marked modified.
    Designer->UpdateTextBlock(name, lines, PageCodeOf(ComboBox_AktTextBlockPosCode), FormFile::AlignLeft,
        m_window.ChosenFont(TForm2::TextBlockFont), Num(LabeledEdit_TextBlock_CharDiff, 0));
    Designer->SetPosition(name, Num(LabeledEdit_TextBlock_PosX, 0), Num(LabeledEdit_TextBlock_PosY, 0));
    m_window.RedrawCanvas();
    m_window.MarkModified();
}
