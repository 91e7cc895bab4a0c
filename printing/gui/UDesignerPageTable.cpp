/*
 * Builds the table property page: the column count, a current column with its two headers, type,
 * width, alignment, wrap width and three fonts, the two ZS values, and the top and bottom margins
 * of the first and of the following pages. Fill loads the document-wide values and then calls
 * SpinEdit_CurrentColChange, which copies the current column's settings into the controls.
 * Button_ApplyTableClick writes everything back and redraws. A change of the column count applies
 * at once through it, while a change of the current column only reloads the controls. The current
 * column counts from 1 with 0 meaning none, so the designer's column index is that number minus 1.
 */
#include "UDesigner.h"
#include "UDesignerLink.h"
#include "UDesignerPages.h"
#include "UDesignerTools.h"
#include "UPrompter.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace DesignerControls;

namespace {
// Shown in both header edits while the document has no columns or column 0 is chosen.
const QString NoColumn = QStringLiteral("Keine Spalte ausgewählt");
// Shown when the document lists no fonts; applying or changing the column count then stores
// nothing.
const QString NoFontsTable = QStringLiteral("Änderungen nicht möglich, da keine Schriftarten ausgewählt wurden.");
} // namespace

TTablePage::TTablePage(TForm2 &window)
    : TDesignerPage(window, QStringLiteral("GroupBox_Tabelle"), QStringLiteral(" Tabelle einfügen "))
{
    SpinEdit_ColCount = new TClampSpinBox(this);
    SpinEdit_ColCount->setObjectName(QStringLiteral("SpinEdit_ColCount"));
    // 0 is allowed: a table without columns.
    SpinEdit_ColCount->setRange(0, MaxColumns);
    // The count is applied when the user has finished (Enter, leaving the box, the arrows), not
    // digit by digit: typing "12" over 8 columns must not pass through 1 column.
    SpinEdit_ColCount->setKeyboardTracking(false);
    m_form->addRow(QStringLiteral("Spaltenanzahl:"), SpinEdit_ColCount);
    SpinEdit_CurrentCol = new QSpinBox(this);
    SpinEdit_CurrentCol->setObjectName(QStringLiteral("SpinEdit_CurrentCol"));
    // Stays 0 .. 0 until Fill or applying the table raises the maximum to the column count.
    SpinEdit_CurrentCol->setRange(0, 0);
    m_form->addRow(QStringLiteral("Aktuelle Spalte:"), SpinEdit_CurrentCol);
    LabeledEdit_TableHeader1 = addEdit(QStringLiteral("LabeledEdit_TableHeader1"), QStringLiteral("Kopfzeile 1"));
    LabeledEdit_TableHeader2 = addEdit(QStringLiteral("LabeledEdit_TableHeader2"), QStringLiteral("Kopfzeile 2"));
    LabeledEdit_TableColType = addEdit(QStringLiteral("LabeledEdit_TableColType"), QStringLiteral("Spaltentyp"));
    LabeledEdit_TableColWidth
        = addEdit(QStringLiteral("LabeledEdit_TableColWidth"), QStringLiteral("Spaltenbreite (in 1/10 mm)"));
    ComboBox_TableColAlign = addCombo(QStringLiteral("ComboBox_TableColAlign"), QStringLiteral("Ausrichtung"));
    // The item index maps to alignment flags through AlignFlagOfItem and ItemOfAlignFlags, in both
    // directions.
    FillAlignBox(ComboBox_TableColAlign);
    LabeledEdit_TableColWrapWidth
        = addEdit(QStringLiteral("LabeledEdit_TableColWrapWidth"), QStringLiteral("Umbruch (in 1/10 mm)"));
    LabeledEdit_ZSNoRab = addEdit(QStringLiteral("LabeledEdit_ZSNoRab"), QStringLiteral("ZS ohne Rabatt (Spalte)"));
    LabeledEdit_ZSRab = addEdit(QStringLiteral("LabeledEdit_ZSRab"), QStringLiteral("ZS mit Rabatt (Spalte)"));
    m_form->addRow(new QLabel(QStringLiteral("Schriftarten"), this));
    Label_TableFontHeader = makeLabel(QStringLiteral("Label_TableFontHeader"), QStringLiteral("Kopfzeile"));
    Label_TableFontArtikel = makeLabel(QStringLiteral("Label_TableFontArtikel"), QStringLiteral("Tabelleninhalt"));
    Label_TableFontArtikelGroupHeader
        = makeLabel(QStringLiteral("Label_TableFontArtikelGroupHeader"), QStringLiteral("Artikelgruppenüberschriften"));
    // A click on a font label chooses that font from the popup.
    for (QLabel *l : { Label_TableFontHeader, Label_TableFontArtikel, Label_TableFontArtikelGroupHeader }) {
        l->setCursor(Qt::PointingHandCursor);
        // The page's eventFilter receives the label's mouse presses and opens the font popup for
        // the matching purpose.
        l->installEventFilter(this);
        m_form->addRow(l);
    }
    // Creates a group box with a top and a bottom edit and hands both edits back through the
    // reference parameters, so the caller's member pointers are set.
    auto margins = [this](const QString &name, const QString &caption, QLineEdit *&top, QLineEdit *&bottom,
                       const QString &topName, const QString &bottomName) {
        auto *g = new QGroupBox(caption, this);
        g->setObjectName(name);
        auto *f = new QFormLayout(g);
        auto edit = [g, f](const QString &editName) {
            auto *e = new QLineEdit(g);
            e->setObjectName(editName);
            return e;
        };
        top = edit(topName);
        f->addRow(QStringLiteral("Oben (in 1/10 mm)"), top);
        bottom = edit(bottomName);
        f->addRow(QStringLiteral("Unten (in 1/10 mm)"), bottom);
        m_form->addRow(g);
    };
    margins(QStringLiteral("GroupBox_Border1Page"), QStringLiteral("Ränder 1.Seite"), LabeledEdit_Page1Top,
        LabeledEdit_Page1Bottom, QStringLiteral("LabeledEdit_Page1Top"), QStringLiteral("LabeledEdit_Page1Bottom"));
    margins(QStringLiteral("GroupBox_BorderPages"), QStringLiteral("Ränder folgende Seiten"), LabeledEdit_PageTop,
        LabeledEdit_PageBottom, QStringLiteral("LabeledEdit_PageTop"), QStringLiteral("LabeledEdit_PageBottom"));
    connect(addButton(QStringLiteral("Button_ApplyTable"), QStringLiteral("Tabelle übernehmen")), &QPushButton::clicked,
        this, &TTablePage::Button_ApplyTableClick);
    // With keyboard tracking off this fires once per finished entry and applies the whole table
    // immediately.
    connect(SpinEdit_ColCount, &QSpinBox::valueChanged, this, &TTablePage::SpinEdit_ColCountChange);
    connect(SpinEdit_CurrentCol, &QSpinBox::valueChanged, this, &TTablePage::SpinEdit_CurrentColChange);
    RefuseSemicolon(LabeledEdit_TableHeader1);
    RefuseSemicolon(LabeledEdit_TableHeader2);
    // Registering with the window gives both header edits the replacement-macro context menu, and
    // the window's filter records them as the right-click target.
    m_window.AddMacroTarget(LabeledEdit_TableHeader1);
    m_window.AddMacroTarget(LabeledEdit_TableHeader2);
}

// The press is not swallowed: it is still handed to the base filter, so the label behaves as it
// would without this filter.
bool TTablePage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == Label_TableFontArtikel)
            m_window.FontButtonClick(TForm2::TableContentFont);
        else if (watched == Label_TableFontArtikelGroupHeader)
            m_window.FontButtonClick(TForm2::TableGroupFont);
        else if (watched == Label_TableFontHeader)
            m_window.FontButtonClick(TForm2::TableHeaderFont);
    }
    return TDesignerPage::eventFilter(watched, event);
}

// The window calls this on every page whenever a chosen font changes. Only the three table
// purposes change anything here, e.g. header font "Arial;8;B" shows "Kopfzeile [Arial;8;B]".
void TTablePage::ShowFont(int purpose, const QString &font)
{
    if (purpose == TForm2::TableContentFont)
        Label_TableFontArtikel->setText(QStringLiteral("Tabelleninhalt [%1]").arg(font));
    else if (purpose == TForm2::TableGroupFont)
        Label_TableFontArtikelGroupHeader->setText(QStringLiteral("Artikelgruppenübersicht [%1]").arg(font));
    else if (purpose == TForm2::TableHeaderFont)
        Label_TableFontHeader->setText(QStringLiteral("Kopfzeile [%1]").arg(font));
}

// The element argument is ignored, because every value on this page belongs to the whole document.
void TTablePage::Fill(TDesigner &d, const QString &)
{
    LabeledEdit_Page1Top->setText(QString::number(d.Page1Top));
    LabeledEdit_Page1Bottom->setText(QString::number(d.Page1Bottom));
    LabeledEdit_PageTop->setText(QString::number(d.PageTop));
    LabeledEdit_PageBottom->setText(QString::number(d.PageBottom));
    // A negative count from the document is shown as 0.
    const int count = qMax(0, d.GetColumnCount());
    SetSpin(SpinEdit_ColCount, count);
    {
        // Lowering the maximum can lower the value, and that would run SpinEdit_CurrentColChange
        // before the ZS edits are filled. The reload is done explicitly at the end instead.
        const QSignalBlocker block(SpinEdit_CurrentCol);
        SpinEdit_CurrentCol->setMaximum(count);
    }
    LabeledEdit_ZSNoRab->setText(QString::number(d.GetZSNoRab()));
    LabeledEdit_ZSRab->setText(QString::number(d.GetZSRab()));
    // Fills the column controls for whichever column the clamped spin box now shows.
    SpinEdit_CurrentColChange();
}

void TTablePage::Button_ApplyTableClick()
{
    TDesigner *d = Designer;
    if (!d)
        return;
    // Without fonts nothing is stored, neither the count nor the margins.
    if (!m_window.HasFonts()) {
        Prompter().Message(NoFontsTable, TPrompter::Warning);
        return;
    }
    const int count = SpinEdit_ColCount->value();
    // When the smaller count would drop columns that hold settings, the user must confirm. With 8
    // columns and a count of 5 the question names columns 6 to 8. Any answer but yes puts the
    // document's count back into the spin box.
    if (d->ColumnsHoldSettings(count)
        && Prompter().Question(QStringLiteral("Die Spalten %1 bis %2 enthalten Einstellungen, die verloren gehen. "
                                              "Sollen sie trotzdem entfernt werden?")
                                   .arg(count + 1)
                                   .arg(d->GetColumnCount()),
               TPrompter::YesNo, TPrompter::Warning)
            != TPrompter::AnswerYes) {
        SetSpin(SpinEdit_ColCount, d->GetColumnCount());
        return;
    }
    {
        // Signals stay blocked so that clamping the current column or changing its maximum does
        // not reload the controls from the document. A reload would overwrite the user's edits
        // before they are written below.
        const QSignalBlocker block(SpinEdit_CurrentCol);
        // Clamped to the new count before the columns are cut, e.g. current column 7 with a new
        // count of 5 becomes 5.
        if (SpinEdit_CurrentCol->value() > count)
            SpinEdit_CurrentCol->setValue(count);
        d->SetColumnCount(count);
        d->Page1Top = Num(LabeledEdit_Page1Top, 0);
        d->Page1Bottom = Num(LabeledEdit_Page1Bottom, 0);
        d->PageTop = Num(LabeledEdit_PageTop, 0);
        d->PageBottom = Num(LabeledEdit_PageBottom, 0);
        SpinEdit_CurrentCol->setMaximum(count);
    }
    const int c = SpinEdit_CurrentCol->value();
    // With column 0 only the count and the margins are stored.
    if (c >= 1) {
        const int i = c - 1;
        // The ZS values are document-wide, as Fill shows, but they are written only when a column
        // is chosen.
        d->SetZSNoRab(Num(LabeledEdit_ZSNoRab, -1));
        d->SetZSRab(Num(LabeledEdit_ZSRab, -1));
        d->SetColumnHeader1(i, LabeledEdit_TableHeader1->text());
        d->SetColumnHeader2(i, LabeledEdit_TableHeader2->text());
        d->SetColumnType(i, Num(LabeledEdit_TableColType, 0));
        d->SetColumnAlignment(i, AlignFlagOfItem(ComboBox_TableColAlign->currentIndex()));
        d->SetColumnWidth(i, Num(LabeledEdit_TableColWidth, 0));
        d->SetColumnWrapWidth(i, Num(LabeledEdit_TableColWrapWidth, 0));
        // The fonts come from the window's chosen indexes, not from the label texts.
        d->SetColumnHeaderFont(i, m_window.ChosenFont(TForm2::TableHeaderFont));
        d->SetColumnGroupFont(i, m_window.ChosenFont(TForm2::TableGroupFont));
        d->SetColumnContentFont(i, m_window.ChosenFont(TForm2::TableContentFont));
    }
    m_window.RedrawCanvas();
    // Re-shows the page of the last shown node, which refills it from the document just changed.
    m_window.ShowPageAgain();
    m_window.MarkModified();
}

void TTablePage::SpinEdit_ColCountChange()
{
    TDesigner *d = Designer;
    if (!d)
        return;
    if (!m_window.HasFonts()) {
        // Puts the document's count back, so the spin box never shows a count that was not
        // applied.
        SetSpin(SpinEdit_ColCount, qMax(0, d->GetColumnCount()));
        Prompter().Message(NoFontsTable, TPrompter::Warning);
        return;
    }
    // Holds the value within 0 .. MaxColumns before it is applied.
    SetSpin(SpinEdit_ColCount, qBound(0, SpinEdit_ColCount->value(), MaxColumns));
    Button_ApplyTableClick();
}

void TTablePage::SpinEdit_CurrentColChange()
{
    TDesigner *d = Designer;
    if (!d)
        return;
    const int count = d->GetColumnCount();
    // No columns: the current column is forced to 0, and only the header edits are marked. The
    // other column controls keep their values.
    if (count <= 0) {
        SetSpin(SpinEdit_CurrentCol, 0);
        LabeledEdit_TableHeader1->setText(NoColumn);
        LabeledEdit_TableHeader2->setText(NoColumn);
        return;
    }
    if (SpinEdit_CurrentCol->value() > count)
        SetSpin(SpinEdit_CurrentCol, count);
    const int c = SpinEdit_CurrentCol->value();
    // Column 0 shows placeholders: -1 for type, width and wrap width, the first alignment item and
    // plain font captions. The window also forgets its three table fonts, so a later apply cannot
    // carry stale indexes.
    if (c <= 0) {
        LabeledEdit_TableHeader1->setText(NoColumn);
        LabeledEdit_TableHeader2->setText(NoColumn);
        LabeledEdit_TableColType->setText(QStringLiteral("-1"));
        ComboBox_TableColAlign->setCurrentIndex(0);
        LabeledEdit_TableColWidth->setText(QStringLiteral("-1"));
        LabeledEdit_TableColWrapWidth->setText(QStringLiteral("-1"));
        Label_TableFontHeader->setText(QStringLiteral("Kopfzeile"));
        Label_TableFontArtikel->setText(QStringLiteral("Tabelleninhalt"));
        Label_TableFontArtikelGroupHeader->setText(QStringLiteral("Artikelgruppenübersicht"));
        m_window.ForgetChosenFont(TForm2::TableHeaderFont);
        m_window.ForgetChosenFont(TForm2::TableGroupFont);
        m_window.ForgetChosenFont(TForm2::TableContentFont);
        return;
    }
    // The spin box counts from 1, e.g. column 3 reads index 2.
    const int i = c - 1;
    const QStringList headers = d->GetColumnHeaders(i);
    // value() yields an empty string when the column has fewer than two headers.
    LabeledEdit_TableHeader1->setText(headers.value(0));
    LabeledEdit_TableHeader2->setText(headers.value(1));
    LabeledEdit_TableColType->setText(QString::number(d->GetColumnType(i)));
    ComboBox_TableColAlign->setCurrentIndex(ItemOfAlignFlags(d->GetColumnAlignment(i)));
    LabeledEdit_TableColWidth->setText(QString::number(d->GetColumnWidth(i)));
    LabeledEdit_TableColWrapWidth->setText(QString::number(d->GetColumnWrapWidth(i)));
    QStringList fonts;
    d->GetFonts(fonts);
    // Without fonts the chosen table fonts and their labels stay as they were.
    if (fonts.isEmpty())
        return;
    const std::array<std::pair<int, int>, 3> columnFonts { { { TForm2::TableHeaderFont, d->GetColumnHeaderFont(i) },
        { TForm2::TableContentFont, d->GetColumnContentFont(i) },
        { TForm2::TableGroupFont, d->GetColumnGroupFont(i) } } };
    for (const auto &[purpose, font] : columnFonts) {
        // An index outside the font list is skipped, which leaves that purpose's previous choice
        // and label in place.
        if (font < 0 || font >= fonts.size())
            continue;
        // SetChosenFont updates the labels through ShowFont without marking the document modified.
        m_window.SetChosenFont(purpose, font);
    }
}
