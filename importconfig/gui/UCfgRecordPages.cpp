// The page "Verbindungsdaten": record structure, direction marks, the layout pages of the four
// directions, the MultiPBX rows and the sample-record checker, with their transfer and rules.

#include "UquorPBXadmin.h"

#include "UCfg.h"
#include "UCfgControls.h"
#include "UCfgFiles.h"
#include "UCfgWidgets.h"
#include "UDialup.h"
#include "UIniStore.h"
#include "UMemIniStore.h"
#include "UModemRAS.h"
#include "UPrompter.h"
#include "USampleRecord.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The order gehende, kommende, interne, sonstige is shared by the direction arrays, the items of
// ComboBox_GebDataDirection and the index into m_layouts, so a direction's index must mean the
// same in all of them.
const char *const kDirNames[4] = { "Out", "Inc", "Int", "Sonst" };
const char *const kDirCaptions[4] = { "Gehende", "Kommende", "Interne", "Sonstige" };
// Paired by index with LayoutDateNames: the caption is what the user sees, the name builds the
// objectNames of the check box and the two edits of that row.
const char *const kDateCaptions[TLayoutView::DateFields]
    = { "Startdatum", "Startzeit", "Enddatum", "Endzeit", "Dauer", "Klingeldatum", "Klingelzeit", "Klingeldauer" };
const char *const kPlainCaptions[TLayoutView::PlainFields] = { "Nebenstelle", "Zielrufnummer", "Takte", "Bündel" };
} // namespace

using namespace CfgControls;

// The record structure grid comes first, with the direction marks in its right column. Below it is
// the group of per-direction layouts, with a direction combo box over three tabs. The sample
// record and its display line come last.
QWidget *TForm_quorPBXAdmin::buildDataPage()
{
    auto *page = named(new QWidget, QStringLiteral("TabSheet_GebData"));
    auto *v = new QVBoxLayout(scrolledContent(page));

    auto *rec = new QGridLayout;
    // Item 0 is fixed column width and item 1 is separator. The rest of this page tests only index
    // 1 as "separated", so no choice (-1) counts as fixed.
    RadioGroup_GebAufbau = new TRadioGroup(QStringLiteral("RadioGroup_GebAufbau"), QStringLiteral("Datensatzaufbau"),
        { QStringLiteral("Feste Spaltenbreite"), QStringLiteral("Trennzeichen") }, page);
    // The radio group spans rows 0 to 2 of column 0. Labels and edits fill columns 1 and 2, the
    // two check boxes column 3, and the direction group column 4.
    rec->addWidget(RadioGroup_GebAufbau, 0, 0, 3, 1);
    Label_GebTrenner = label(QStringLiteral("Trennzeichen"), QStringLiteral("Label_GebTrenner"), page);
    Edit_GebTrenner = edit(QStringLiteral("Edit_GebTrenner"), page);
    Label_GebSLen = label(QStringLiteral("Satzlänge"), QStringLiteral("Label_GebSLen"), page);
    Edit_GebSLen = edit(QStringLiteral("Edit_GebSLen"), page);
    Label_GebPrefix = label(QStringLiteral("Präfix"), QStringLiteral("Label_GebPrefix"), page);
    Edit_GebPrefix = edit(QStringLiteral("Edit_GebPrefix"), page);
    Edit_GebPrefix->setToolTip(QStringLiteral(
        "Mehrere Präfixe mit Semikolon trennen, aber dann sind nur Präfixe mit gleichee Länge zugelassen!"));
    CheckBox_GebSatzPrefix
        = check(QStringLiteral("Satzlänge incl. Präfix"), QStringLiteral("CheckBox_GebSatzPrefix"), page);
    CheckBox_GebSatzLength
        = check(QStringLiteral("Kein eindeutiges Präfix"), QStringLiteral("CheckBox_GebSatzLength"), page);
    rec->addWidget(Label_GebTrenner, 0, 1);
    rec->addWidget(Edit_GebTrenner, 0, 2);
    rec->addWidget(Label_GebSLen, 1, 1);
    rec->addWidget(Edit_GebSLen, 1, 2);
    rec->addWidget(Label_GebPrefix, 2, 1);
    rec->addWidget(Edit_GebPrefix, 2, 2);
    rec->addWidget(CheckBox_GebSatzPrefix, 1, 3);
    rec->addWidget(CheckBox_GebSatzLength, 2, 3);

    auto *dirs = named(new QGroupBox(QStringLiteral("Verbindungsrichtung"), page), QStringLiteral("GroupBox_GebVerb"));
    auto *dg = new QGridLayout(dirs);
    dg->addWidget(label(QStringLiteral("Position, Zeichen"), QStringLiteral("Label_GebVerbPosition"), dirs), 0, 1);
    dg->addWidget(label(QStringLiteral("Verpreisen"), QStringLiteral("Label_GebVerbPreis"), dirs), 0, 2);
    for (int d = 0; d < 4; ++d) {
        const QString n = QString::fromLatin1(kDirNames[d]);
        // For d = 0 this gives "CheckBox_GebVerbOut", "Edit_GebVerbOut" and
        // "CheckBox_GebVerbOutPreis". The price check box has no caption of its own; the
        // "Verpreisen" column header labels it.
        CheckBox_GebVerb[d] = check(QString::fromUtf8(kDirCaptions[d]), QStringLiteral("CheckBox_GebVerb") + n, dirs);
        Edit_GebVerb[d] = edit(QStringLiteral("Edit_GebVerb") + n, dirs);
        CheckBox_GebVerbPreis[d]
            = check(QString(), QStringLiteral("CheckBox_GebVerb") + n + QStringLiteral("Preis"), dirs);
        dg->addWidget(CheckBox_GebVerb[d], d + 1, 0);
        dg->addWidget(Edit_GebVerb[d], d + 1, 1);
        dg->addWidget(CheckBox_GebVerbPreis[d], d + 1, 2);
        // Only the mark edits are watched for double clicks, not the two check boxes beside them.
        m_clicks->WatchDoubleClick(Edit_GebVerb[d]);
    }
    CheckBox_GebVerbZugeordnetEinlesen
        = check(QStringLiteral("alle Daten Einlesen"), QStringLiteral("CheckBox_GebVerbZugeordnetEinlesen"), dirs);
    // Row 5 lies below the four direction rows 1 to 4 and spans all three columns.
    dg->addWidget(CheckBox_GebVerbZugeordnetEinlesen, 5, 0, 1, 3);
    rec->addWidget(dirs, 0, 4, 4, 1);
    v->addLayout(rec);

    auto *layouts = named(new QGroupBox(QStringLiteral("Aufbau der Verbindungsdatensätze nach Richtungstyp"), page),
        QStringLiteral("GroupBox_GebRichtung"));
    auto *lv = new QVBoxLayout(layouts);
    ComboBox_GebDataDirection = named(new QComboBox(layouts), QStringLiteral("ComboBox_GebDataDirection"));
    // The items follow the same order as kDirNames, so the activated index doubles as the
    // direction index.
    ComboBox_GebDataDirection->addItems({ QStringLiteral("gehende"), QStringLiteral("kommende"),
        QStringLiteral("interne"), QStringLiteral("sonstige") });
    lv->addWidget(ComboBox_GebDataDirection);
    PageControl_GebGebPINAmt = named(new QTabWidget(layouts), QStringLiteral("PageControl_GebGebPINAmt"));
    PageControl_GebGebPINAmt->addTab(buildLayoutPage(), QStringLiteral("Aufbau Verbindungsdatensätze"));
    PageControl_GebGebPINAmt->addTab(buildPinPage(), QStringLiteral("PIN- und Amtsanlassung"));
    PageControl_GebGebPINAmt->addTab(buildMultiPbxPage(), QStringLiteral("MultiPBX"));
    lv->addWidget(PageControl_GebGebPINAmt);
    v->addWidget(layouts, 1);

    // The sample record the checker works on; positions, marks and lengths typed above are tried
    // against this text.
    LabeledEdit_Datensatz
        = new TLabeledEdit(QStringLiteral("LabeledEdit_Datensatz"), QStringLiteral("Beispiel-Datensatz"), page);
    LabeledEdit_Datensatz->setToolTip(QStringLiteral("Hier zur Überprüfung einen verbindungsdatensatz einfügen"));
    // The box is added rather than the edit, so the caption label stays above the edit in the
    // layout.
    v->addWidget(LabeledEdit_Datensatz->Box());
    Label_DatensatzAnzeige = label(QString(), QStringLiteral("Label_DatensatzAnzeige"), page);
    v->addWidget(Label_DatensatzAnzeige);

    m_clicks->WatchDoubleClick(Edit_GebSLen);
    m_clicks->WatchDoubleClick(Edit_GebTrenner);
    // The watcher queues its mouse-up report, so whatever handles it reads the selection the edit
    // has just finished.
    m_clicks->WatchMouseUp(LabeledEdit_Datensatz);

    connect(RadioGroup_GebAufbau, &TRadioGroup::Changed, this, [this] { RadioGroup_GebAufbauClick(); });
    // activated fires only on a choice by the user, not on setCurrentIndex, so setting the combo
    // box from code neither stores nor reloads a layout.
    connect(
        ComboBox_GebDataDirection, &QComboBox::activated, this, [this](int i) { ComboBox_GebDataDirectionChange(i); });
    return page;
}

// Columns 0 to 2 hold the date rows (check box, position, format) and then the plain rows
// (caption, position). The extra fields take columns 3 and 4 from row 1. A running row counter
// places the year check box under the last plain row.
QWidget *TForm_quorPBXAdmin::buildLayoutPage()
{
    auto *page = named(new QWidget, QStringLiteral("TabSheet_GebAufbau"));
    auto *g = new QGridLayout(page);
    Label_GebPosition = label(QStringLiteral("Position, Länge"), QStringLiteral("Label_GebPosition"), page);
    g->addWidget(Label_GebPosition, 0, 1);
    g->addWidget(label(QStringLiteral("Format"), QStringLiteral("Label_GebFormat"), page), 0, 2);
    int row = 1;
    for (int i = 0; i < TLayoutView::DateFields; ++i, ++row) {
        const QString n = QString::fromLatin1(LayoutDateNames[i]);
        CheckBox_Date[i] = check(QString::fromUtf8(kDateCaptions[i]), QStringLiteral("CheckBox_Geb") + n, page);
        Edit_DatePos[i] = edit(QStringLiteral("Edit_Geb") + n + QStringLiteral("Pos"), page);
        Edit_DateForm[i] = edit(QStringLiteral("Edit_Geb") + n + QStringLiteral("Form"), page);
        g->addWidget(CheckBox_Date[i], row, 0);
        g->addWidget(Edit_DatePos[i], row, 1);
        g->addWidget(Edit_DateForm[i], row, 2);
        // Only the position edits are watched; the format edits are not.
        m_clicks->WatchDoubleClick(Edit_DatePos[i]);
    }
    for (int i = 0; i < TLayoutView::PlainFields; ++i, ++row) {
        const QString n = QString::fromLatin1(LayoutPlainNames[i]);
        // Plain fields have no check box, so layoutView takes only their text and every plain
        // field always belongs to the layout.
        g->addWidget(label(QString::fromUtf8(kPlainCaptions[i]), QStringLiteral("Label_Geb") + n, page), row, 0);
        Edit_Plain[i] = edit(QStringLiteral("Edit_Geb") + n + QStringLiteral("Pos"), page);
        g->addWidget(Edit_Plain[i], row, 1);
        m_clicks->WatchDoubleClick(Edit_Plain[i]);
    }
    CheckBox_GebJahrAuto
        = check(QStringLiteral("Jahr im Datum automatisch ermitteln"), QStringLiteral("CheckBox_GebJahrAuto"), page);
    g->addWidget(CheckBox_GebJahrAuto, row, 0, 1, 3);
    // The stretch below the last used row keeps the rows packed at the top.
    g->setRowStretch(row + 1, 1);
    Label_GebZusatzPosition = label(QStringLiteral("Position, Länge"), QStringLiteral("Label_GebZusatzPosition"), page);
    g->addWidget(Label_GebZusatzPosition, 0, 4);
    for (int k = 0; k < TLayoutView::ExtraFields; ++k) {
        // Names and captions count from 1 (Zusatz1, Edit_Zusatz1), while the array index k starts
        // at 0.
        CheckBox_Zusatz[k]
            = check(QStringLiteral("Zusatz%1").arg(k + 1), QStringLiteral("CheckBox_Zusatz%1").arg(k + 1), page);
        Edit_Zusatz[k] = edit(QStringLiteral("Edit_Zusatz%1").arg(k + 1), page);
        g->addWidget(CheckBox_Zusatz[k], k + 1, 3);
        g->addWidget(Edit_Zusatz[k], k + 1, 4);
        m_clicks->WatchDoubleClick(Edit_Zusatz[k]);
    }
    return page;
}

// The handlers connected at the end hide and relabel the PIN and exchange-access widgets to match
// the current choices.
QWidget *TForm_quorPBXAdmin::buildPinPage()
{
    auto *page = named(new QWidget, QStringLiteral("TabSheet_GebPINAmt"));
    auto *g = new QGridLayout(page);
    CheckBox_PINAnlassung
        = check(QStringLiteral("Datensätze enthalten PIN - Daten"), QStringLiteral("CheckBox_PINAnlassung"), page);
    g->addWidget(CheckBox_PINAnlassung, 0, 0, 1, 2);
    // Item 0 means the PIN is in the number and item 1 means it has its own position.
    // RadioGroup_PINPositionClick changes the captions of the edits beside the group to match.
    RadioGroup_PINPosition = new TRadioGroup(QStringLiteral("RadioGroup_PINPosition"), QStringLiteral("PIN Position"),
        { QStringLiteral("PIN in der Rufnummer"), QStringLiteral("PIN hat Extra Position") }, page);
    g->addWidget(RadioGroup_PINPosition, 1, 0, 3, 1);
    Label_GebPIN = label(QStringLiteral("PIN - Extra Position"), QStringLiteral("Label_GebPIN"), page);
    Label_GebPINPosition = label(QStringLiteral("Position"), QStringLiteral("Label_GebPINPosition"), page);
    Edit_GebPINPosition = edit(QStringLiteral("Edit_GebPINPosition"), page);
    Label_GebPINLaenge = label(QStringLiteral("PIN - Länge"), QStringLiteral("Label_GebPINLaenge"), page);
    Edit_GebPINLaenge = edit(QStringLiteral("Edit_GebPINLaenge"), page);
    g->addWidget(Label_GebPIN, 1, 1, 1, 2);
    g->addWidget(Label_GebPINPosition, 2, 1);
    g->addWidget(Edit_GebPINPosition, 2, 2);
    g->addWidget(Label_GebPINLaenge, 3, 1);
    g->addWidget(Edit_GebPINLaenge, 3, 2);
    RadioGroup_GebAmtRichtung
        = new TRadioGroup(QStringLiteral("RadioGroup_GebAmtRichtung"), QStringLiteral("Entfernung von Amtsanlassungen"),
            { QStringLiteral("keine"), QStringLiteral("von Zielrufnummer"), QStringLiteral("von Nebenstelle"),
                QStringLiteral("von Zielrufnummer und Nebenstelle") },
            page);
    // Choosing "keine" (index 0) hides the list edit and the zero check box through
    // RadioGroup_GebAmtRichtungClick.
    g->addWidget(RadioGroup_GebAmtRichtung, 4, 0, 2, 1);
    LabeledEdit_GebAmtAnl = new TLabeledEdit(
        QStringLiteral("LabeledEdit_GebAmtAnl"), QStringLiteral("Amtsanlassungen, die gelöscht werden sollen"), page);
    LabeledEdit_GebAmtAnl->setMaxLength(2000);
    g->addWidget(LabeledEdit_GebAmtAnl->Box(), 4, 1, 1, 2);
    CheckBox_GebAmtAddNull = check(
        QStringLiteral("gelöschte Amtsanlassung mit '0' ersetzen"), QStringLiteral("CheckBox_GebAmtAddNull"), page);
    g->addWidget(CheckBox_GebAmtAddNull, 5, 1, 1, 2);
    g->setRowStretch(6, 1);

    // toggled and Changed also fire when code changes the value, so setLayoutView runs these rules
    // as well, but only for values that actually change.
    connect(CheckBox_PINAnlassung, &QCheckBox::toggled, this, [this] { CheckBox_PINAnlassungClick(); });
    connect(RadioGroup_PINPosition, &TRadioGroup::Changed, this, [this] { RadioGroup_PINPositionClick(); });
    connect(RadioGroup_GebAmtRichtung, &TRadioGroup::Changed, this, [this] { RadioGroup_GebAmtRichtungClick(); });
    return page;
}

// The tariff combo boxes are created empty here; setRowsView caps a stored entry at whatever count
// they have when it runs.
QWidget *TForm_quorPBXAdmin::buildMultiPbxPage()
{
    auto *page = named(new QWidget, QStringLiteral("TabSheet_GebMultiPBX"));
    auto *g = new QGridLayout(page);
    g->addWidget(label(QStringLiteral("Position, Zeichen"), QStringLiteral("Label_MPBXPosition"), page), 0, 1);
    g->addWidget(label(QStringLiteral("Tarif"), QStringLiteral("Label_MPBXTarif"), page), 0, 2);
    for (int k = 0; k < MultiPbxRowCount; ++k) {
        Label_MPBXRow[k] = label(QString::number(k + 1), QStringLiteral("Label_MPBX%1").arg(k + 1), page);
        Edit_MPBXPosition[k] = edit(QStringLiteral("Edit_MPBXPosition%1").arg(k + 1), page);
        ComboBox_MPBX[k] = named(new QComboBox(page), QStringLiteral("ComboBox_MPBX%1").arg(k + 1));
        g->addWidget(Label_MPBXRow[k], k + 1, 0);
        g->addWidget(Edit_MPBXPosition[k], k + 1, 1);
        g->addWidget(ComboBox_MPBX[k], k + 1, 2);
    }
    g->setRowStretch(MultiPbxRowCount + 1, 1);
    return page;
}

// Copies the record structure widgets into v. Trennung is true only for item 1, so a group with
// nothing chosen reads as fixed, and setRecordView then turns it into item 0.
void TForm_quorPBXAdmin::recordView(TBaseView &v) const
{
    v.Trenner = Edit_GebTrenner->text();
    v.GebSLen = Edit_GebSLen->text();
    v.Prefix = Edit_GebPrefix->text();
    v.SatzPrefix = CheckBox_GebSatzPrefix->isChecked();
    v.SatzLength = CheckBox_GebSatzLength->isChecked();
    for (int d = 0; d < 4; ++d) {
        v.DirUse[d] = CheckBox_GebVerb[d]->isChecked();
        v.DirMark[d] = Edit_GebVerb[d]->text();
        v.DirVerPreise[d] = CheckBox_GebVerbPreis[d]->isChecked();
    }
    v.ReadAll = CheckBox_GebVerbZugeordnetEinlesen->isChecked();
    v.Trennung = RadioGroup_GebAufbau->ItemIndex() == 1;
}

// SetItemIndex emits Changed only when the index really changes, so RadioGroup_GebAufbauClick runs
// here only in that case.
void TForm_quorPBXAdmin::setRecordView(const TBaseView &v)
{
    Edit_GebTrenner->setText(v.Trenner);
    Edit_GebSLen->setText(v.GebSLen);
    Edit_GebPrefix->setText(v.Prefix);
    CheckBox_GebSatzPrefix->setChecked(v.SatzPrefix);
    CheckBox_GebSatzLength->setChecked(v.SatzLength);
    for (int d = 0; d < 4; ++d) {
        CheckBox_GebVerb[d]->setChecked(v.DirUse[d]);
        Edit_GebVerb[d]->setText(v.DirMark[d]);
        CheckBox_GebVerbPreis[d]->setChecked(v.DirVerPreise[d]);
    }
    CheckBox_GebVerbZugeordnetEinlesen->setChecked(v.ReadAll);
    RadioGroup_GebAufbau->SetItemIndex(v.Trennung ? 1 : 0);
}

// The extra fields have no format edit, so their Form is always empty. PINPosition and DelZeroDir
// hold the raw radio index and may be -1.
TLayoutView TForm_quorPBXAdmin::layoutView() const
{
    TLayoutView v;
    for (int i = 0; i < TLayoutView::DateFields; ++i)
        v.Dates[i] = { CheckBox_Date[i]->isChecked(), Edit_DatePos[i]->text(), Edit_DateForm[i]->text() };
    for (int i = 0; i < TLayoutView::PlainFields; ++i)
        v.Plain[i] = Edit_Plain[i]->text();
    for (int k = 0; k < TLayoutView::ExtraFields; ++k)
        v.Extra[k] = { CheckBox_Zusatz[k]->isChecked(), Edit_Zusatz[k]->text(), QString() };
    v.JahrAuto = CheckBox_GebJahrAuto->isChecked();
    v.PINDaten = CheckBox_PINAnlassung->isChecked();
    v.PINPosition = RadioGroup_PINPosition->ItemIndex();
    v.PINPos = Edit_GebPINPosition->text();
    v.PINLen = Edit_GebPINLaenge->text();
    v.DelZeroDir = RadioGroup_GebAmtRichtung->ItemIndex();
    v.AmtAnlStr = LabeledEdit_GebAmtAnl->text();
    v.AddZeroAmt = CheckBox_GebAmtAddNull->isChecked();
    return v;
}

// Setting CheckBox_PINAnlassung can fire its handler before RadioGroup_PINPosition holds its new
// index. ShowLayoutOf therefore runs the visibility rules again afterwards.
void TForm_quorPBXAdmin::setLayoutView(const TLayoutView &v)
{
    for (int i = 0; i < TLayoutView::DateFields; ++i) {
        CheckBox_Date[i]->setChecked(v.Dates[i].Checked);
        Edit_DatePos[i]->setText(v.Dates[i].Pos);
        Edit_DateForm[i]->setText(v.Dates[i].Form);
    }
    for (int i = 0; i < TLayoutView::PlainFields; ++i)
        Edit_Plain[i]->setText(v.Plain[i]);
    for (int k = 0; k < TLayoutView::ExtraFields; ++k) {
        CheckBox_Zusatz[k]->setChecked(v.Extra[k].Checked);
        Edit_Zusatz[k]->setText(v.Extra[k].Pos);
    }
    CheckBox_GebJahrAuto->setChecked(v.JahrAuto);
    RadioGroup_GebAmtRichtung->SetItemIndex(v.DelZeroDir);
    CheckBox_GebAmtAddNull->setChecked(v.AddZeroAmt);
    LabeledEdit_GebAmtAnl->setText(v.AmtAnlStr);
    CheckBox_PINAnlassung->setChecked(v.PINDaten);
    RadioGroup_PINPosition->SetItemIndex(v.PINPosition);
    Edit_GebPINPosition->setText(v.PINPos);
    Edit_GebPINLaenge->setText(v.PINLen);
}

// Kept comes from m_keptTariff rather than from the combo box, so a stored tariff the list lacks
// survives a round trip even though the row shows no entry.
void TForm_quorPBXAdmin::rowsView(TMultiPbxRowView (&rows)[MultiPbxRowCount]) const
{
    for (int k = 0; k < MultiPbxRowCount; ++k) {
        rows[k].Zeichen = Edit_MPBXPosition[k]->text();
        rows[k].Entry = ComboBox_MPBX[k]->currentIndex();
        rows[k].Kept = m_keptTariff[k];
    }
}

void TForm_quorPBXAdmin::setRowsView(const TMultiPbxRowView (&rows)[MultiPbxRowCount])
{
    for (int k = 0; k < MultiPbxRowCount; ++k) {
        Edit_MPBXPosition[k]->setText(rows[k].Zeichen);
        // An entry past the list selects nothing (-1). For example, Entry 5 with 3 items gives -1.
        ComboBox_MPBX[k]->setCurrentIndex(rows[k].Entry < ComboBox_MPBX[k]->count() ? rows[k].Entry : -1);
        // A stored tariff no entry shows stays the row's tariff until another entry is chosen.
        m_keptTariff[k] = ComboBox_MPBX[k]->currentIndex() < 0 ? rows[k].Kept : QString();
        // With no current item, the combo box shows this placeholder. A kept tariff "7" reads
        // "Tarif 7 (nicht in der Liste)".
        ComboBox_MPBX[k]->setPlaceholderText(m_keptTariff[k].isEmpty()
                ? QString()
                : tr_(QStringLiteral("Tarif %1 (nicht in der Liste)")).arg(m_keptTariff[k]));
    }
}

// Setting values fires the bound rules only for values that change, and in setter order. The two
// handlers are called afterwards so that visibility always matches the layout just shown.
void TForm_quorPBXAdmin::ShowLayoutOf(TSetGS &layout)
{
    TLayoutView v;
    ShowLayout(layout, v);
    setLayoutView(v);
    CheckBox_PINAnlassungClick();
    RadioGroup_GebAmtRichtungClick();
}

void TForm_quorPBXAdmin::ReadLayoutInto(TSetGS &layout)
{
    // The widgets are read as they stand now, whichever direction the combo box currently shows.
    ReadLayout(layoutView(), layout);
}

void TForm_quorPBXAdmin::RadioGroup_GebAufbauClick()
{
    // Both flags are false when no item is chosen. The captions and visibility then stay as they
    // were, and only the PIN rule runs.
    const bool separated = RadioGroup_GebAufbau->ItemIndex() == 1;
    const bool fixed = RadioGroup_GebAufbau->ItemIndex() == 0;
    if (fixed || separated) {
        const QString caption = tr_(fixed ? QStringLiteral("Position, Länge") : QStringLiteral("Position"));
        Label_GebPosition->setText(caption);
        Label_GebZusatzPosition->setText(caption);
        // Record length and prefix matter only for fixed-width records whose interface is not
        // InterfaceAscii. With separated records, only the separator is shown.
        const bool framing = fixed && RadioGroup_GrundSchnittstelle->ItemIndex() != InterfaceAscii;
        showWithLabel(Edit_GebSLen, Label_GebSLen, framing);
        showWithLabel(Edit_GebPrefix, Label_GebPrefix, framing);
        CheckBox_GebSatzPrefix->setVisible(framing);
        CheckBox_GebSatzLength->setVisible(framing);
        showWithLabel(Edit_GebTrenner, Label_GebTrenner, separated);
    }
    // Whether the PIN length is shown depends on the record structure, so its rule must run again
    // after a structure change.
    RadioGroup_PINPositionClick();
}

void TForm_quorPBXAdmin::RadioGroup_PINPositionClick()
{
    const int item = RadioGroup_PINPosition->ItemIndex();
    if (item == 1) {
        Label_GebPIN->setText(tr_(QStringLiteral("PIN - Extra Position")));
        Label_GebPINPosition->setText(tr_(QStringLiteral("Position")));
        Label_GebPINLaenge->setText(tr_(QStringLiteral("PIN - Länge")));
    } else if (item == 0) {
        Label_GebPIN->setText(tr_(QStringLiteral("PIN in Rufnummer")));
        Label_GebPINPosition->setText(tr_(QStringLiteral("PIN - Anlassung")));
        Label_GebPINLaenge->setText(tr_(QStringLiteral("PIN - Länge")));
    }
    // The PIN length is shown when the PIN is in the number, or when it has its own position in
    // fixed-width records. For example, item 1 with separated records hides it.
    const bool lengthShown = item == 0 || RadioGroup_GebAufbau->ItemIndex() != 1;
    showWithLabel(Edit_GebPINLaenge, Label_GebPINLaenge, lengthShown);
}

// The PIN-position rule runs first and may show the length edit. Only afterwards does a
// switched-off PIN hide it; in the opposite order, the rule would show the edit again.
void TForm_quorPBXAdmin::CheckBox_PINAnlassungClick()
{
    RadioGroup_PINPositionClick();
    const bool on = CheckBox_PINAnlassung->isChecked();
    RadioGroup_PINPosition->setVisible(on);
    Label_GebPIN->setVisible(on);
    showWithLabel(Edit_GebPINPosition, Label_GebPINPosition, on);
    if (!on)
        showWithLabel(Edit_GebPINLaenge, Label_GebPINLaenge, false);
}

void TForm_quorPBXAdmin::RadioGroup_GebAmtRichtungClick()
{
    // Only item 0 ("keine") hides the list and the zero option; any other index shows them.
    const bool shown = RadioGroup_GebAmtRichtung->ItemIndex() != 0;
    LabeledEdit_GebAmtAnl->SetShown(shown);
    CheckBox_GebAmtAddNull->setVisible(shown);
}

void TForm_quorPBXAdmin::ComboBox_GebDataDirectionChange(int index)
{
    // The values of the direction left stay with it.
    ReadLayoutInto(m_layouts[m_shownDirection]);
    ReadBaseSettingsInto();
    // An index outside 0..3 still saves the current values but shows nothing new.
    if (index < 0 || index > 3)
        return;
    // The separated flag belongs to the whole record structure, so all four layouts take it from
    // m_base after ReadBaseSettingsInto.
    for (TSetGS &l : m_layouts)
        l.Separated = m_base.Trennung;
    m_shownDirection = index;
    ShowLayoutOf(m_layouts[index]);
}

// Built fresh on every call, so each check sees the values currently in the edits, including
// unsaved ones.
TSampleRecordChecker TForm_quorPBXAdmin::checker() const
{
    TSampleRecordChecker c;
    c.Sample = LabeledEdit_Datensatz->text();
    c.Separated = RadioGroup_GebAufbau->ItemIndex() == 1;
    c.Separator = Edit_GebTrenner->text();
    c.RecordLength = Edit_GebSLen->text();
    c.Prefix = Edit_GebPrefix->text();
    c.LengthWithPrefix = CheckBox_GebSatzPrefix->isChecked();
    return c;
}

// Nothing changes unless the checker asks for a selection. Focus comes first so the selection is
// shown.
void TForm_quorPBXAdmin::applySelection(const TSampleSelection &s)
{
    if (!s.select)
        return;
    LabeledEdit_Datensatz->setFocus();
    LabeledEdit_Datensatz->setSelection(s.start, s.length);
    Label_DatensatzAnzeige->setText(s.line);
}

// The display is cleared first, so a check that selects nothing leaves no stale text.
void TForm_quorPBXAdmin::DatensatzAnzeige(QLineEdit *positionEdit)
{
    Label_DatensatzAnzeige->clear();
    applySelection(checker().PositionDoubleClick(positionEdit->text()));
}

void TForm_quorPBXAdmin::Edit_GebVerbOutClick(QLineEdit *markEdit)
{
    Label_DatensatzAnzeige->clear();
    applySelection(checker().DirectionMarkDoubleClick(markEdit->text()));
}

void TForm_quorPBXAdmin::LabeledEdit_DatensatzMouseUp()
{
    // With no selection, the cursor position stands in as the start and the selected text is
    // empty.
    const int start = LabeledEdit_Datensatz->hasSelectedText() ? LabeledEdit_Datensatz->selectionStart()
                                                               : LabeledEdit_Datensatz->cursorPosition();
    Label_DatensatzAnzeige->setText(checker().MouseSelection(start, LabeledEdit_Datensatz->selectedText()));
}

void TForm_quorPBXAdmin::Edit_GebSLenDblClick()
{
    const QString sample = checker().FixedSample();
    // Only a null result keeps the current sample; an empty but non-null result clears it.
    if (!sample.isNull())
        LabeledEdit_Datensatz->setText(sample);
}

void TForm_quorPBXAdmin::Edit_GebTrennerDblClick()
{
    // Same rule as Edit_GebSLenDblClick, but with a sample built for separated records.
    const QString sample = checker().SeparatedSample();
    if (!sample.isNull())
        LabeledEdit_Datensatz->setText(sample);
}
