#include "UDesignerTools.h"

#include "UCfg.h"
#include "UDesigner.h"
#include "UDesignerCanvas.h"
#include "UDesignerFiles.h"
#include "UErrorHandlers.h"
#include "UFormFile.h"
#include "UPrompter.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>

TForm2 *Form2 = nullptr;

namespace {
const QString NodeAllgemein = QStringLiteral("Allgemeine Einstellungen");
const QString NodeAbstaende = QStringLiteral("Abstaende");
const QString NodeSchriftarten = QStringLiteral("Schriftarten");
const QString NodeSeitenlayout = QStringLiteral("Seitenlayout");
const QString NodeMakros = QStringLiteral("Ersetzungsmakros");
const QString NodeBereiche = QStringLiteral("Vordefinierte Bereiche");
const QString NodeAnschrift = QStringLiteral("Anschrift");
const QString NodeTabelle = QStringLiteral("Tabelle");
const QString NodeTextfelder = QStringLiteral("Textfelder");
const QString NodeTextbloecke = QStringLiteral("Textbloecke");
const QString NodeGrafiken = QStringLiteral("Grafiken");
const QString NodeOptionen = QStringLiteral("Optionen");

const QString NoColumn = QStringLiteral("Keine Spalte ausgewählt");
const QString NoFontsInsert
    = QStringLiteral("Element konnte nicht eingefügt werden da keine Schriftarten ausgewählt wurden.");
const QString NoFontsTable = QStringLiteral("Änderungen nicht möglich, da keine Schriftarten ausgewählt wurden.");
const QString SaveQuestion
    = QStringLiteral("Es liegen noch Änderungen vor! Wollen Sie diese vor dem Beenden speichern?");
const QString NewQuestion = QStringLiteral("Mögliche Änderungen gehen verloren! Wollen Sie Speichern?");
const QString NotSaved = QStringLiteral("Das Formular wurde nicht gespeichert. Beenden der Anwendung abgebrochen!");
const QString FormFilter = QStringLiteral("Formulardateien (*.form)");
const QString OverwriteQuestion
    = QStringLiteral("Die eine Datei mit diesem Namen existiert bereits. Soll diese überschrieben werden?");
const QString FormSuffix = QStringLiteral("form");
const QString PictureFilter = QStringLiteral("Bilder (*.bmp *.png *.jpg *.jpeg *.gif)");
constexpr int ZoomMin = 20, ZoomMax = 200;
constexpr int MaxColumns = 20;
constexpr int MaxPages = 255;

// Number fields of the pages: a text that is no number gives def.
int num(const QLineEdit *edit, int def)
{
    return ParseInt(edit->text()).value_or(def);
}

// Items 0, 1, 2 stand for the alignment flags 1, 2, 4; of several flags the highest wins.
int alignFlagOfItem(int item)
{
    return item == 1 ? FormFile::AlignCenter : item == 2 ? FormFile::AlignRight : FormFile::AlignLeft;
}
int itemOfAlignFlags(int flags)
{
    return (flags & FormFile::AlignRight) ? 2 : (flags & FormFile::AlignCenter) ? 1 : 0;
}

void fillAlignBox(QComboBox *box)
{
    box->addItems({ QStringLiteral("Linksbündig"), QStringLiteral("Zentriert"), QStringLiteral("Rechtsbündig") });
}

void fillPageCodeBox(QComboBox *box)
{
    for (int code = FormFile::FirstPage; code <= FormFile::AllButFirst; ++code)
        box->addItem(FormFile::PageCodeCaption(code));
}

int pageCodeOf(const QComboBox *box)
{
    return box->currentIndex() + 1;
}
void showPageCode(QComboBox *box, int code)
{
    box->setCurrentIndex(qBound(0, code - 1, box->count() - 1));
}

// A layout file that is not there (deleted, renamed, on a share that is not connected): said,
// and nothing is opened, so that its name is not taken for a layout it never held.
bool layoutMissing(const QString &path)
{
    if (QFileInfo(path).isFile())
        return false;
    Prompter().Message(QStringLiteral("Die Formulardatei ist nicht vorhanden:\r\n%1\r\n\r\nSie wurde gelöscht, "
                                      "umbenannt oder liegt auf einem nicht verbundenen Laufwerk. Es wurde nichts "
                                      "geöffnet.")
                           .arg(path),
        TPrompter::Error);
    return true;
}

// Why a memo's lines were not taken: the file reads a ";" as the end of the text.
bool refuseSeparator(const QStringList &lines, const QString &action)
{
    const int line = TDesigner::SeparatorLine(lines);
    if (line == 0)
        return false;
    Prompter().Message(QStringLiteral("Der Textblock wurde nicht %1: Zeile %2 enthält ein \";\". Die Formulardatei "
                                      "trennt damit ihre Angaben, der Text würde dort abgeschnitten. Bitte ersetzen "
                                      "Sie das \";\" (etwa durch \",\").")
                           .arg(action)
                           .arg(line),
        TPrompter::Warning);
    return true;
}

// Lines of a memo as the document holds them: a final line end adds no empty line.
QStringList memoLines(const QPlainTextEdit *memo)
{
    return SplitTextLines(memo->toPlainText());
}

// The tree node that holds an element: the part of its name before the first "_" decides;
// the table and the draw field have none.
QString categoryOfElement(const QString &name)
{
    const QString kind = name.section(QLatin1Char('_'), 0, 0);
    return kind == QStringLiteral("Textfeld") ? NodeTextfelder
        : kind == QStringLiteral("Textblock") ? NodeTextbloecke
        : kind == QStringLiteral("Grafik")    ? NodeGrafiken
        : kind == NodeAnschrift               ? NodeAnschrift
                                              : QString();
}

// The place the property pages share: as large as the largest of them needs, whichever is
// shown, so that no page is cut and the window keeps its size from page to page.
class TPagePlace : public QWidget
{
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override { return need(&QWidget::minimumSizeHint); }
    QSize sizeHint() const override { return need(&QWidget::sizeHint); }

private:
    QSize need(QSize (QWidget::*hint)() const) const
    {
        QSize s;
        for (const QWidget *page : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            s = s.expandedTo((page->*hint)());
        return s.grownBy(layout() ? layout()->contentsMargins() : QMargins());
    }
};

// A spin box that takes a typed number above its maximum and cuts it to the maximum when the
// typing is finished, instead of refusing the last digit ("25" would otherwise stay "2").
class TClampSpinBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString &input, int &pos) const override
    {
        const QValidator::State state = QSpinBox::validate(input, pos);
        if (state == QValidator::Invalid && ParseInt(input).value_or(0) > maximum())
            return QValidator::Intermediate;
        return state;
    }
    void fixup(QString &input) const override
    {
        if (ParseInt(input).value_or(0) > maximum())
            input = QString::number(maximum());
        else
            QSpinBox::fixup(input);
    }
};

// The print engine reads no graphics from a layout: the user learns it where graphics are placed.
const QString GraphicNotPrinted
    = QStringLiteral("Hinweis: Grafiken werden nur im Designer angezeigt, der Druck der Rechnungen und "
                     "Einzelverbindungsnachweise gibt sie nicht aus.");
void graphicNote(QWidget *box, QFormLayout *form, const QString &name)
{
    auto *note = new QLabel(GraphicNotPrinted, box);
    note->setObjectName(name);
    note->setWordWrap(true);
    form->addRow(note);
}

void setSpin(QSpinBox *spin, int value)
{
    const QSignalBlocker block(spin);
    spin->setValue(value);
}
} // namespace

// ---------------------------------------------------------------------------------------
// Window

TForm2::TForm2(QWidget *parent)
    : QMainWindow(parent)
{
    m_chosenFont.fill(-1);
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("quorFDesigner "));
    m_fontChooser = [](QFont &font, QWidget *parent) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, parent);
        if (ok)
            font = chosen;
        return ok;
    };

    buildMenu();
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *columns = new QHBoxLayout(central);

    auto *left = new QVBoxLayout;
    TreeView1 = new QTreeWidget(central);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto node = [this](QTreeWidgetItem *parentNode, const QString &text) {
        auto *item = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(TreeView1);
        item->setText(0, text);
        return item;
    };
    QTreeWidgetItem *general = node(nullptr, NodeAllgemein);
    for (const QString &t : { NodeAbstaende, NodeSchriftarten, NodeSeitenlayout, NodeMakros })
        node(general, t);
    QTreeWidgetItem *areas = node(nullptr, NodeBereiche);
    node(areas, NodeAnschrift);
    node(areas, NodeTabelle);
    for (const QString &t : { NodeTextfelder, NodeTextbloecke, NodeGrafiken, NodeOptionen })
        node(nullptr, t);
    TreeView1->expandAll();
    TreeView1->installEventFilter(this);
    TreeView1->viewport()->installEventFilter(this);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *current) { TreeView1Change(current); });
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        m_treeSelection = true;
        TreeView1Change(item);
    });
    left->addWidget(TreeView1, 1);

    auto *pageBar = new QGridLayout;
    pageBar->addWidget(new QLabel(QStringLiteral("Aktuelle Seite"), central), 0, 0, 1, 3);
    Button_DecPage = new QPushButton(QStringLiteral("<"), central);
    Button_DecPage->setObjectName(QStringLiteral("Button_DecPage"));
    StaticText_CurrentPage = new QLabel(QStringLiteral("1"), central);
    StaticText_CurrentPage->setObjectName(QStringLiteral("StaticText_CurrentPage"));
    StaticText_CurrentPage->setAlignment(Qt::AlignCenter);
    Button_IncPage = new QPushButton(QStringLiteral(">"), central);
    Button_IncPage->setObjectName(QStringLiteral("Button_IncPage"));
    pageBar->addWidget(Button_DecPage, 1, 0);
    pageBar->addWidget(StaticText_CurrentPage, 1, 1);
    pageBar->addWidget(Button_IncPage, 1, 2);
    // The page count goes below the page buttons: the tool window stays narrow enough for the
    // canvas beside it.
    pageBar->addWidget(new QLabel(QStringLiteral("Anzahl Seiten"), central), 2, 0, 1, 2);
    SpinEdit_LastPage = new QSpinBox(central);
    SpinEdit_LastPage->setObjectName(QStringLiteral("SpinEdit_LastPage"));
    SpinEdit_LastPage->setRange(1, MaxPages);
    pageBar->addWidget(SpinEdit_LastPage, 2, 2);
    left->addLayout(pageBar);
    connect(Button_DecPage, &QPushButton::clicked, this, &TForm2::Button_DecPageClick);
    connect(Button_IncPage, &QPushButton::clicked, this, &TForm2::Button_IncPageClick);
    connect(SpinEdit_LastPage, &QSpinBox::valueChanged, this, &TForm2::SpinEdit_LastPageChange);
    columns->addLayout(left, 2);

    auto *right = new QVBoxLayout;
    auto *host = new TPagePlace(central);
    host->setObjectName(QStringLiteral("Panel1"));
    new QGridLayout(host);
    buildPages(host);
    right->addWidget(host, 1);
    Label_ZoomFaktor = new QLabel(QStringLiteral("Zoom ( 70 % )"), central);
    Label_ZoomFaktor->setObjectName(QStringLiteral("Label_ZoomFaktor"));
    TrackBar_ZoomFaktor = new QSlider(Qt::Horizontal, central);
    TrackBar_ZoomFaktor->setObjectName(QStringLiteral("TrackBar_ZoomFaktor"));
    TrackBar_ZoomFaktor->setRange(ZoomMin, ZoomMax);
    TrackBar_ZoomFaktor->setTickInterval(5);
    TrackBar_ZoomFaktor->setTickPosition(QSlider::TicksBelow);
    TrackBar_ZoomFaktor->setValue(70);
    connect(TrackBar_ZoomFaktor, &QSlider::valueChanged, this, &TForm2::TrackBar_ZoomFaktorChange);
    right->addWidget(Label_ZoomFaktor);
    right->addWidget(TrackBar_ZoomFaktor);
    columns->addLayout(right, 3);

    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(new QLabel(QStringLiteral("Aktuelle Einfügeposition"), this));
    m_insertPosLabel = new QLabel(this);
    m_insertPosLabel->setObjectName(QStringLiteral("StatusBar_InsertPosition"));
    statusBar()->addWidget(m_insertPosLabel, 1);

    PopupMenu_Fonts = new QMenu(this);
    PopupMenu_Fonts->setObjectName(QStringLiteral("PopupMenu_Fonts"));
    PopupMenu_Macros = new QMenu(this);
    PopupMenu_Macros->setObjectName(QStringLiteral("PopupMenu_Macros"));

    resize(QSize(459, 547).expandedTo(minimumSizeHint()));
    move(0, 0);
    hidePages();

    // While the designer is open its log takes the errors that no one handles; a new
    // designer starts a new log.
    m_errorLogFile = ProgramDir() + DesignerFiles::ErrorLogName;
    QFile::remove(m_errorLogFile);
    m_errorScope = std::make_unique<TErrorHandlerScope>([this](const QString &message) { writeErrorLog(message); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    Timer1->start();
    Form2 = this;
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::buildMenu()
{
    MainMenu_Datei = menuBar()->addMenu(QStringLiteral("Datei"));
    MainMenu_Datei->setObjectName(QStringLiteral("MainMenu_Datei"));
    auto entry = [this](const QString &name, const QString &caption, const QKeySequence &keys) {
        QAction *a = MainMenu_Datei->addAction(caption);
        a->setObjectName(name);
        a->setShortcut(keys);
        return a;
    };
    mNeu = entry(QStringLiteral("Designerzurcksetzen1"), QStringLiteral("Neu"), QKeySequence(Qt::CTRL | Qt::Key_N));
    MainMenu_Datei->addSeparator();
    mLaden = entry(
        QStringLiteral("Formularladen1"), QStringLiteral("Formular laden..."), QKeySequence(Qt::CTRL | Qt::Key_L));
    mSpeichern = entry(
        QStringLiteral("Formularspeichern2"), QStringLiteral("Formular speichern"), QKeySequence(Qt::CTRL | Qt::Key_S));
    mSpeichernUnter
        = entry(QStringLiteral("Formularspeichern1"), QStringLiteral("Formular speichern unter..."), QKeySequence());
    MainMenu_Datei->addSeparator();
    QMenu *recent = MainMenu_Datei->addMenu(QStringLiteral("Zuletzt verwendet"));
    for (int i = 0; i < DesignerKeys::RecentCount; ++i) {
        mLastUsed[i] = recent->addAction(DesignerKeys::Empty);
        mLastUsed[i]->setObjectName(QStringLiteral("mLastUsed%1").arg(i));
        connect(mLastUsed[i], &QAction::triggered, this, [this, i] { LastUsedClick(i); });
    }
    MainMenu_Datei->addSeparator();
    mBeenden = entry(QStringLiteral("Beenden1"), QStringLiteral("Beenden"), QKeySequence());
    connect(mNeu, &QAction::triggered, this, &TForm2::Designerzurcksetzen1Click);
    connect(mLaden, &QAction::triggered, this, &TForm2::Formularladen1Click);
    connect(mSpeichern, &QAction::triggered, this, &TForm2::Formularspeichern2Click);
    connect(mSpeichernUnter, &QAction::triggered, this, &TForm2::Formularspeichern1Click);
    connect(mBeenden, &QAction::triggered, this, &TForm2::Beenden1Click);
}

QGroupBox *TForm2::addBox(QWidget *host, const QString &name, const QString &caption)
{
    auto *box = new QGroupBox(caption, host);
    box->setObjectName(name);
    static_cast<QGridLayout *>(host->layout())->addWidget(box, 0, 0);
    m_pages.append(box);
    return box;
}

void TForm2::buildPages(QWidget *host)
{
    // Texts, headers and file names end up in fields that ";" separates.
    auto *noSemicolon = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^;]*")), this);
    auto edit = [](QWidget *box, QFormLayout *form, const QString &name, const QString &caption,
                    const QString &text = QString()) {
        auto *e = new QLineEdit(text, box);
        e->setObjectName(name);
        form->addRow(caption, e);
        return e;
    };
    auto combo = [](QWidget *box, QFormLayout *form, const QString &name, const QString &caption) {
        auto *c = new QComboBox(box);
        c->setObjectName(name);
        form->addRow(caption, c);
        return c;
    };
    auto button = [](QWidget *box, QFormLayout *form, const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, box);
        b->setObjectName(name);
        form->addRow(b);
        return b;
    };
    auto label = [](QWidget *box, const QString &name, const QString &text = QString()) {
        auto *l = new QLabel(text, box);
        l->setObjectName(name);
        return l;
    };
    auto macroTarget = [this](QWidget *w) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        w->installEventFilter(this);
        if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
            memo->viewport()->installEventFilter(this);
        connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint &pos) { openMacroPopup(w, w->mapToGlobal(pos)); });
    };

    // Abstände
    QGroupBox *box = addBox(host, QStringLiteral("GroupBox_Abstaende"), QStringLiteral(" Abstände "));
    auto *form = new QFormLayout(box);
    LabeledEdit_LineDist
        = edit(box, form, QStringLiteral("LabeledEdit_LineDist"), QStringLiteral("Zeilenabstand (in 1/10 mm)"), "40");
    LabeledEdit_ParaDist = edit(
        box, form, QStringLiteral("LabeledEdit_ParaDist"), QStringLiteral("Paragraphenabstand (in 1/10 mm)"), "60");
    connect(button(box, form, QStringLiteral("Button_SetAbstaende"), QStringLiteral("Setzen")), &QPushButton::clicked,
        this, &TForm2::setDistances);

    // Schriftarten
    box = addBox(host, QStringLiteral("GroupBox_Schriftarten"), QStringLiteral(" Schriftarten "));
    form = new QFormLayout(box);
    ListBox_Fonts = new QListWidget(box);
    ListBox_Fonts->setObjectName(QStringLiteral("ListBox_Fonts"));
    form->addRow(ListBox_Fonts);
    connect(button(box, form, QStringLiteral("Button_AddFont"), QStringLiteral("Hinzufügen...")), &QPushButton::clicked,
        this, &TForm2::addFont);
    connect(button(box, form, QStringLiteral("Button_RemoveFont"), QStringLiteral("Entfernen")), &QPushButton::clicked,
        this, &TForm2::removeFont);

    // Seitenlayout: boxes in the document's flag order.
    box = addBox(host, QStringLiteral("GroupBox_Seitenlayout"), QStringLiteral(" Seitenlayout "));
    form = new QFormLayout(box);
    const std::array<std::pair<const char *, QString>, 5> flagBoxes { {
        { "CheckBox_Seitenuebertrag", QStringLiteral("Seiten-Übertrag aufführen (keine Vorschau)") },
        { "CheckBox_ArtikelgruppenUeberschriften", QStringLiteral("Artikelgruppen-Überschriften (keine Vorschau)") },
        { "CheckBox_StandortNeueSeite", QStringLiteral("Standort auf neuer Seite (keine Vorschau)") },
        { "CheckBox_Standortunterteilung", QStringLiteral("Standortunterteilung") },
        { "CheckBox_Kundenanschrift", QStringLiteral("Kundenanschrift") },
    } };
    // Shown in the order of the captions list, from the customer address down.
    for (int i = 4; i >= 0; --i) {
        m_layoutBoxes[i] = new QCheckBox(flagBoxes[i].second, box);
        m_layoutBoxes[i]->setObjectName(QString::fromLatin1(flagBoxes[i].first));
        form->addRow(m_layoutBoxes[i]);
        connect(m_layoutBoxes[i], &QCheckBox::clicked, this, &TForm2::ApplyPageSetup);
    }

    // Ersetzungsmakros
    box = addBox(
        host, QStringLiteral("GroupBox_Ersetzungsmakros"), QStringLiteral(" Verwaltung von Ersetzungsmakros "));
    form = new QFormLayout(box);
    Label_LoadedMacroList = label(box, QStringLiteral("Label_LoadedMacroList"));
    form->addRow(QStringLiteral("Geladen:"), Label_LoadedMacroList);
    connect(button(box, form, QStringLiteral("Button_LoadMacroList"), QStringLiteral("Makroliste laden...")),
        &QPushButton::clicked, this, &TForm2::Button_LoadMacroListClick);
    connect(button(box, form, QStringLiteral("Button_ClearMacroList"), QStringLiteral("Liste leeren")),
        &QPushButton::clicked, this, &TForm2::Button_ClearMacroListClick);
    Edit_SearchMacro = new QLineEdit(box);
    Edit_SearchMacro->setObjectName(QStringLiteral("Edit_SearchMacro"));
    Edit_SearchMacro->setToolTip(QStringLiteral("Makrosuche durch Eingabe von Makronamen"));
    Edit_SearchMacro->setPlaceholderText(Edit_SearchMacro->toolTip());
    form->addRow(Edit_SearchMacro);
    connect(Edit_SearchMacro, &QLineEdit::textChanged, this, &TForm2::Edit_SearchMacroChange);
    ListBox_MacroList = new QListWidget(box);
    ListBox_MacroList->setObjectName(QStringLiteral("ListBox_MacroList"));
    ListBox_MacroList->setSortingEnabled(true);
    form->addRow(ListBox_MacroList);

    // Anschrift (inserting, and the address block element)
    box = addBox(host, QStringLiteral("GroupBox_Anschrift"), QStringLiteral(" Anschrift einfügen "));
    form = new QFormLayout(box);
    LabeledEdit_Anschrift_PosX = edit(
        box, form, QStringLiteral("LabeledEdit_Anschrift_PosX"), QStringLiteral("Position X (in 1/10 mm)"), "200");
    LabeledEdit_Anschrift_PosY = edit(
        box, form, QStringLiteral("LabeledEdit_Anschrift_PosY"), QStringLiteral("Position Y (in 1/10 mm)"), "500");
    auto *fontAddress
        = button(box, form, QStringLiteral("Button_FontAnschrift"), QStringLiteral("Anschrift-Schriftart wählen..."));
    Label_AnschriftFont = label(box, QStringLiteral("Label_AnschriftFont"));
    form->addRow(QStringLiteral("Aktuell:"), Label_AnschriftFont);
    auto *fontLocation
        = button(box, form, QStringLiteral("Button_FontStandort"), QStringLiteral("Standort-Schriftart wählen..."));
    Label_StandortFont = label(box, QStringLiteral("Label_StandortFont"));
    form->addRow(QStringLiteral("Aktuell:"), Label_StandortFont);
    Button_InsertAnschrift = button(box, form, QStringLiteral("Button_InsertAnschrift"), QStringLiteral("Einfügen"));
    Button_UpdateAnschrift = button(box, form, QStringLiteral("Button_UpdateAnschrift"), QStringLiteral("Übernehmen"));
    connect(fontAddress, &QPushButton::clicked, this, [this] { FontButtonClick(AddressFont); });
    connect(fontLocation, &QPushButton::clicked, this, [this] { FontButtonClick(LocationFont); });
    connect(Button_InsertAnschrift, &QPushButton::clicked, this, &TForm2::insertAddress);
    connect(Button_UpdateAnschrift, &QPushButton::clicked, this, &TForm2::updateAddress);

    // Tabelle
    box = addBox(host, QStringLiteral("GroupBox_Tabelle"), QStringLiteral(" Tabelle einfügen "));
    form = new QFormLayout(box);
    SpinEdit_ColCount = new TClampSpinBox(box);
    SpinEdit_ColCount->setObjectName(QStringLiteral("SpinEdit_ColCount"));
    SpinEdit_ColCount->setRange(0, MaxColumns);
    // The count is applied when the user has finished (Enter, leaving the box, the arrows), not
    // digit by digit: typing "12" over 8 columns must not pass through 1 column.
    SpinEdit_ColCount->setKeyboardTracking(false);
    form->addRow(QStringLiteral("Spaltenanzahl:"), SpinEdit_ColCount);
    SpinEdit_CurrentCol = new QSpinBox(box);
    SpinEdit_CurrentCol->setObjectName(QStringLiteral("SpinEdit_CurrentCol"));
    SpinEdit_CurrentCol->setRange(0, 0);
    form->addRow(QStringLiteral("Aktuelle Spalte:"), SpinEdit_CurrentCol);
    LabeledEdit_TableHeader1
        = edit(box, form, QStringLiteral("LabeledEdit_TableHeader1"), QStringLiteral("Kopfzeile 1"));
    LabeledEdit_TableHeader2
        = edit(box, form, QStringLiteral("LabeledEdit_TableHeader2"), QStringLiteral("Kopfzeile 2"));
    LabeledEdit_TableColType
        = edit(box, form, QStringLiteral("LabeledEdit_TableColType"), QStringLiteral("Spaltentyp"));
    LabeledEdit_TableColWidth
        = edit(box, form, QStringLiteral("LabeledEdit_TableColWidth"), QStringLiteral("Spaltenbreite (in 1/10 mm)"));
    ComboBox_TableColAlign = combo(box, form, QStringLiteral("ComboBox_TableColAlign"), QStringLiteral("Ausrichtung"));
    fillAlignBox(ComboBox_TableColAlign);
    LabeledEdit_TableColWrapWidth
        = edit(box, form, QStringLiteral("LabeledEdit_TableColWrapWidth"), QStringLiteral("Umbruch (in 1/10 mm)"));
    LabeledEdit_ZSNoRab
        = edit(box, form, QStringLiteral("LabeledEdit_ZSNoRab"), QStringLiteral("ZS ohne Rabatt (Spalte)"));
    LabeledEdit_ZSRab = edit(box, form, QStringLiteral("LabeledEdit_ZSRab"), QStringLiteral("ZS mit Rabatt (Spalte)"));
    form->addRow(new QLabel(QStringLiteral("Schriftarten"), box));
    Label_TableFontHeader = label(box, QStringLiteral("Label_TableFontHeader"), QStringLiteral("Kopfzeile"));
    Label_TableFontArtikel = label(box, QStringLiteral("Label_TableFontArtikel"), QStringLiteral("Tabelleninhalt"));
    Label_TableFontArtikelGroupHeader = label(
        box, QStringLiteral("Label_TableFontArtikelGroupHeader"), QStringLiteral("Artikelgruppenüberschriften"));
    for (QLabel *l : { Label_TableFontHeader, Label_TableFontArtikel, Label_TableFontArtikelGroupHeader }) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
        form->addRow(l);
    }
    auto margins = [&](const QString &name, const QString &caption, QLineEdit *&top, QLineEdit *&bottom,
                       const QString &topName, const QString &bottomName) {
        auto *g = new QGroupBox(caption, box);
        g->setObjectName(name);
        auto *f = new QFormLayout(g);
        top = edit(g, f, topName, QStringLiteral("Oben (in 1/10 mm)"));
        bottom = edit(g, f, bottomName, QStringLiteral("Unten (in 1/10 mm)"));
        form->addRow(g);
    };
    margins(QStringLiteral("GroupBox_Border1Page"), QStringLiteral("Ränder 1.Seite"), LabeledEdit_Page1Top,
        LabeledEdit_Page1Bottom, QStringLiteral("LabeledEdit_Page1Top"), QStringLiteral("LabeledEdit_Page1Bottom"));
    margins(QStringLiteral("GroupBox_BorderPages"), QStringLiteral("Ränder folgende Seiten"), LabeledEdit_PageTop,
        LabeledEdit_PageBottom, QStringLiteral("LabeledEdit_PageTop"), QStringLiteral("LabeledEdit_PageBottom"));
    connect(button(box, form, QStringLiteral("Button_ApplyTable"), QStringLiteral("Tabelle übernehmen")),
        &QPushButton::clicked, this, &TForm2::Button_ApplyTableClick);
    connect(SpinEdit_ColCount, &QSpinBox::valueChanged, this, &TForm2::SpinEdit_ColCountChange);
    connect(SpinEdit_CurrentCol, &QSpinBox::valueChanged, this, &TForm2::SpinEdit_CurrentColChange);
    LabeledEdit_TableHeader1->setValidator(noSemicolon);
    LabeledEdit_TableHeader2->setValidator(noSemicolon);

    // Textfelder
    box = addBox(host, QStringLiteral("groupbox_textfelder"), QStringLiteral(" Textfelder (einzeilig) "));
    form = new QFormLayout(box);
    LabeledEdit_TextField = edit(box, form, QStringLiteral("LabeledEdit_TextField"), QStringLiteral("Inhalt"));
    LabeledEdit_TextField->setValidator(noSemicolon);
    ComboBox_TextFeldAlign = combo(box, form, QStringLiteral("ComboBox_TextFeldAlign"), QStringLiteral("Ausrichtung:"));
    fillAlignBox(ComboBox_TextFeldAlign);
    ComboBox_TextFeldPosCode
        = combo(box, form, QStringLiteral("ComboBox_TextFeldPosCode"), QStringLiteral("Positionierung:"));
    fillPageCodeBox(ComboBox_TextFeldPosCode);
    connect(button(box, form, QStringLiteral("Button_InsertTextField"), QStringLiteral("Einfügen")),
        &QPushButton::clicked, this, &TForm2::insertTextField);

    // Textbloecke
    box = addBox(host, QStringLiteral("GroupBox_Textbloecke"), QStringLiteral(" Textfelder (mehrzeilig) "));
    form = new QFormLayout(box);
    Memo_TextBlock = new QPlainTextEdit(box);
    Memo_TextBlock->setObjectName(QStringLiteral("Memo_TextBlock"));
    Memo_TextBlock->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_TextBlock->setTabChangesFocus(false);
    form->addRow(Memo_TextBlock);
    ComboBox_TextBlockPosCode
        = combo(box, form, QStringLiteral("ComboBox_TextBlockPosCode"), QStringLiteral("Positionierung:"));
    fillPageCodeBox(ComboBox_TextBlockPosCode);
    connect(button(box, form, QStringLiteral("Button_InsertTextBlock"), QStringLiteral("Einfügen")),
        &QPushButton::clicked, this, &TForm2::insertTextBlock);

    // Grafiken
    box = addBox(host, QStringLiteral("GroupBox_Grafiken"), QStringLiteral(" Grafiken "));
    form = new QFormLayout(box);
    Edit_ImgWidth = edit(box, form, QStringLiteral("Edit_ImgWidth"),
        QStringLiteral("Breite der Grafik (in 1/10 mm):\n(0 für Originalbildbreite)"), "0");
    ComboBox_GrafikPosCode
        = combo(box, form, QStringLiteral("ComboBox_GrafikPosCode"), QStringLiteral("Positionierung:"));
    fillPageCodeBox(ComboBox_GrafikPosCode);
    connect(button(box, form, QStringLiteral("Button_InsertGraphic"), QStringLiteral("Einfügen")),
        &QPushButton::clicked, this, &TForm2::insertGraphic);
    graphicNote(box, form, QStringLiteral("Label_GrafikHinweis"));

    // Optionen
    box = addBox(host, QStringLiteral("GroupBox_Optionen"), QStringLiteral(" Optionen "));
    form = new QFormLayout(box);
    CheckBox_Raster = new QCheckBox(QStringLiteral("Zeige Raster"), box);
    CheckBox_Raster->setObjectName(QStringLiteral("CheckBox_Raster"));
    CheckBox_Raster->setEnabled(false);
    form->addRow(CheckBox_Raster);
    Label1 = label(box, QStringLiteral("Label1"), QStringLiteral("Rastergröße (20)"));
    TrackBar_RasterSize = new QSlider(Qt::Horizontal, box);
    TrackBar_RasterSize->setObjectName(QStringLiteral("TrackBar_RasterSize"));
    TrackBar_RasterSize->setRange(2, 30);
    TrackBar_RasterSize->setValue(20);
    form->addRow(Label1, TrackBar_RasterSize);
    CheckBox_AutoPosition = new QCheckBox(QStringLiteral("Automatische Ausrichtung am Raster"), box);
    CheckBox_AutoPosition->setObjectName(QStringLiteral("CheckBox_AutoPosition"));
    form->addRow(CheckBox_AutoPosition);
    SpinEdit_CursorMoveRange = new QSpinBox(box);
    SpinEdit_CursorMoveRange->setObjectName(QStringLiteral("SpinEdit_CursorMoveRange"));
    // Wider than the step's range, so that a typed value is corrected rather than refused.
    SpinEdit_CursorMoveRange->setRange(-999, 999);
    SpinEdit_CursorMoveRange->setValue(1);
    form->addRow(QStringLiteral("Verschieben der Objekte mit den Cursortasten um"), SpinEdit_CursorMoveRange);
    form->addRow(new QLabel(QStringLiteral("Einheiten."), box));
    connect(CheckBox_Raster, &QCheckBox::clicked, this, [this](bool on) {
        if (Designer) {
            Designer->GridShown = on;
            redraw();
        }
    });
    connect(TrackBar_RasterSize, &QSlider::valueChanged, this, &TForm2::TrackBar_RasterSizeChange);
    connect(CheckBox_AutoPosition, &QCheckBox::toggled, this, [this](bool on) { m_snapToGrid = on; });
    connect(SpinEdit_CursorMoveRange, &QSpinBox::valueChanged, this, &TForm2::SpinEdit_CursorMoveRangeChange);

    // A text field element
    box = addBox(host, QStringLiteral("GroupBox_EditTextField"), QStringLiteral(" Textfeldeigenschaften "));
    form = new QFormLayout(box);
    LabeledEdit_AktTextFieldContent = edit(box, form, QStringLiteral("LabeledEdit_AktTextFieldContent"),
        QStringLiteral("Aktueller Inhalt des Textfeldes"));
    LabeledEdit_AktTextFieldContent->setValidator(noSemicolon);
    LabeledEdit_TextField_PosX
        = edit(box, form, QStringLiteral("LabeledEdit_TextField_PosX"), QStringLiteral("Position X (in 1/10 mm)"));
    LabeledEdit_TextField_PosY
        = edit(box, form, QStringLiteral("LabeledEdit_TextField_PosY"), QStringLiteral("Position Y (in 1/10 mm)"));
    LabeledEdit_TextField_CharDiff = edit(box, form, QStringLiteral("LabeledEdit_TextField_CharDiff"),
        QStringLiteral("Abstand zwischen Buchstaben (in 1/10 mm)"));
    Label_TextFeldFont = label(box, QStringLiteral("Label_TextFeldFont"));
    form->addRow(QStringLiteral("Aktueller Font:"), Label_TextFeldFont);
    auto *fontField
        = button(box, form, QStringLiteral("Button_TextfeldFont"), QStringLiteral("Schriftart auswählen..."));
    connect(fontField, &QPushButton::clicked, this, [this] { FontButtonClick(TextFieldFont); });
    ComboBox_AktTextFeldAlign
        = combo(box, form, QStringLiteral("ComboBox_AktTextFeldAlign"), QStringLiteral("Ausrichtung:"));
    fillAlignBox(ComboBox_AktTextFeldAlign);
    ComboBox_AktTextFeldPosCode
        = combo(box, form, QStringLiteral("ComboBox_AktTextFeldPosCode"), QStringLiteral("Positionierung:"));
    fillPageCodeBox(ComboBox_AktTextFeldPosCode);
    connect(button(box, form, QStringLiteral("Button_UpdateTextField"), QStringLiteral("Übernehmen")),
        &QPushButton::clicked, this, &TForm2::updateTextField);

    // A text block element
    box = addBox(host, QStringLiteral("GroupBox_EditTextBlock"), QStringLiteral(" Textblockeigenschaften "));
    form = new QFormLayout(box);
    Memo_TextBlockContent = new QPlainTextEdit(box);
    Memo_TextBlockContent->setObjectName(QStringLiteral("Memo_TextBlockContent"));
    Memo_TextBlockContent->setLineWrapMode(QPlainTextEdit::NoWrap);
    form->addRow(Memo_TextBlockContent);
    LabeledEdit_TextBlock_PosX
        = edit(box, form, QStringLiteral("LabeledEdit_TextBlock_PosX"), QStringLiteral("Position X (in 1/10 mm)"));
    LabeledEdit_TextBlock_PosY
        = edit(box, form, QStringLiteral("LabeledEdit_TextBlock_PosY"), QStringLiteral("Position Y (in 1/10 mm)"));
    LabeledEdit_TextBlock_CharDiff = edit(box, form, QStringLiteral("LabeledEdit_TextBlock_CharDiff"),
        QStringLiteral("Abstand zwischen Buchstaben (in 1/10 mm)"));
    Label_TextBlockFont = label(box, QStringLiteral("Label_TextBlockFont"));
    form->addRow(QStringLiteral("Aktueller Font:"), Label_TextBlockFont);
    auto *fontBlock
        = button(box, form, QStringLiteral("Button_TextblockFont"), QStringLiteral("Schriftart auswählen..."));
    connect(fontBlock, &QPushButton::clicked, this, [this] { FontButtonClick(TextBlockFont); });
    ComboBox_AktTextBlockPosCode
        = combo(box, form, QStringLiteral("ComboBox_AktTextBlockPosCode"), QStringLiteral("Positionierung:"));
    fillPageCodeBox(ComboBox_AktTextBlockPosCode);
    connect(button(box, form, QStringLiteral("Button_UpdateTextBlock"), QStringLiteral("Übernehmen")),
        &QPushButton::clicked, this, &TForm2::updateTextBlock);

    // A graphic element
    box = addBox(host, QStringLiteral("GroupBox_EditGraphicField"), QStringLiteral(" Grafikeigenschaften "));
    form = new QFormLayout(box);
    LabeledEdit_GraphicField_PosX
        = edit(box, form, QStringLiteral("LabeledEdit_GraphicField_PosX"), QStringLiteral("Position X (in 1/10 mm)"));
    LabeledEdit_GraphicField_PosY
        = edit(box, form, QStringLiteral("LabeledEdit_GraphicField_PosY"), QStringLiteral("Position Y (in 1/10 mm)"));
    LabeledEdit_GraphicField_Width = edit(box, form, QStringLiteral("LabeledEdit_GraphicField_Width"),
        QStringLiteral("Bildbreite (in 1/10 mm ; 0 für Originalbildbreite)"));
    connect(button(box, form, QStringLiteral("Button_LoadNewImage"), QStringLiteral("Neue Grafik laden...")),
        &QPushButton::clicked, this, [this] {
            const QString file = Prompter().OpenFile(QStringLiteral("Grafik laden..."), ProgramDir(), PictureFilter);
            if (!file.isEmpty())
                m_newImageFile = file;
        });
    ComboBox_AktGrafikPosCode
        = combo(box, form, QStringLiteral("ComboBox_AktGrafikPosCode"), QStringLiteral("Positionierung:"));
    fillPageCodeBox(ComboBox_AktGrafikPosCode);
    connect(button(box, form, QStringLiteral("Button_UpdateGraphicField"), QStringLiteral("Übernehmen")),
        &QPushButton::clicked, this, &TForm2::updateGraphic);
    graphicNote(box, form, QStringLiteral("Label_GrafikFeldHinweis"));

    for (QWidget *w : std::initializer_list<QWidget *> { LabeledEdit_TextField, LabeledEdit_TableHeader1,
             LabeledEdit_TableHeader2, Memo_TextBlock, Memo_TextBlockContent, LabeledEdit_AktTextFieldContent })
        macroTarget(w);
}

// ---------------------------------------------------------------------------------------
// Events

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == TreeView1 || watched == TreeView1->viewport()) {
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress)
            m_treeSelection = true;
        else if (type == QEvent::KeyRelease && watched == TreeView1)
            TreeView1KeyUp(static_cast<QKeyEvent *>(event));
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        if (watched == Label_TableFontArtikel)
            FontButtonClick(TableContentFont);
        else if (watched == Label_TableFontArtikelGroupHeader)
            FontButtonClick(TableGroupFont);
        else if (watched == Label_TableFontHeader)
            FontButtonClick(TableHeaderFont);
        else if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            QWidget *w = qobject_cast<QWidget *>(watched);
            if (w && qobject_cast<QPlainTextEdit *>(w->parentWidget())
                && w == static_cast<QPlainTextEdit *>(w->parentWidget())->viewport())
                w = w->parentWidget();
            m_macroTarget = w;
        }
        return false;
    }
    // The memos cannot carry a ";" either.
    if (type == QEvent::KeyPress && (watched == Memo_TextBlock || watched == Memo_TextBlockContent))
        return static_cast<QKeyEvent *>(event)->text().contains(QLatin1Char(';'));
    return false;
}

void TForm2::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    if (m_modified) {
        switch (Prompter().Question(SaveQuestion, TPrompter::YesNoCancel, TPrompter::Warning)) {
        case TPrompter::AnswerYes:
            Formularspeichern1Click();
            if (!m_saved) {
                Prompter().Message(NotSaved, TPrompter::Error);
                event->ignore();
                return;
            }
            break;
        case TPrompter::AnswerNo:
            break;
        default:
            event->ignore();
            return;
        }
    }
    m_closing = true;
    m_mayClose = true;
    Timer1->stop();
    if (Form1) {
        TForm1 *canvas = Form1;
        canvas->close();
        delete canvas;
        Form1 = nullptr;
    }
    // The main window handles unhandled errors again.
    m_errorScope.reset();
    event->accept();
    if (Form2 == this)
        Form2 = nullptr;
    deleteLater();
}

void TForm2::Timer1Timer()
{
    setWindowTitle(DesignerFiles::ToolCaption(m_currentFile, m_modified));
    if (Form1)
        Form1->setWindowTitle(DesignerFiles::CanvasCaption(m_modified));
}

void TForm2::writeErrorLog(const QString &message)
{
    DesignerFiles::AppendErrorLog(m_errorLogFile, QStringLiteral("Exception"), message);
}

void TForm2::redraw()
{
    if (Form1)
        Form1->Redraw();
    else if (Designer)
        Designer->ClearCanvas();
}

void TForm2::modified()
{
    m_modified = true;
}

// ---------------------------------------------------------------------------------------
// Link of the canvas window

QString TForm2::SelectedElementName() const
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    return isElementNode(node) ? node->text(0) : QString();
}

void TForm2::SelectElementNode(const QString &name)
{
    m_treeSelection = false;
    QTreeWidgetItem *node = findNode(name);
    if (!node)
        return;
    {
        const QSignalBlocker block(TreeView1);
        TreeView1->setCurrentItem(node);
    }
    showPage(node);
}

void TForm2::AddElementNode(const QString &name)
{
    const QString parentText = categoryOfElement(name);
    QTreeWidgetItem *parentNode = parentText.isEmpty() ? nullptr : categoryNode(parentText);
    if (!parentNode) {
        const QTreeWidgetItem *selected = TreeView1->currentItem();
        parentNode = selected ? selected->parent() : nullptr;
    }
    if (!parentNode)
        return;
    auto *node = new QTreeWidgetItem(parentNode, { name });
    parentNode->setExpanded(true);
    {
        const QSignalBlocker block(TreeView1);
        TreeView1->setCurrentItem(node);
    }
    showPage(node);
}

void TForm2::DeleteElementNode(const QString &name)
{
    QTreeWidgetItem *node = findNode(name);
    if (!node)
        return;
    if (m_lastNode == node)
        m_lastNode = nullptr;
    delete node;
}

void TForm2::RefreshPropertyPage()
{
    showPage(TreeView1->currentItem());
}

void TForm2::SetInsertionPosition(const QPoint &tenthMm)
{
    m_insertPos = tenthMm;
    m_insertPosLabel->setText(QStringLiteral("%1 , %2").arg(tenthMm.x()).arg(tenthMm.y()));
}

void TForm2::SetPageControls(int lastPage, int currentPage)
{
    setSpin(SpinEdit_LastPage, lastPage);
    StaticText_CurrentPage->setText(QString::number(currentPage));
}

void TForm2::SetGridBoxEnabled(bool enabled)
{
    CheckBox_Raster->setEnabled(enabled);
    if (!enabled) {
        const QSignalBlocker block(CheckBox_Raster);
        CheckBox_Raster->setChecked(false);
    }
}

void TForm2::SetRecentFileCaptions(const QStringList &captions)
{
    for (int i = 0; i < DesignerKeys::RecentCount; ++i)
        mLastUsed[i]->setText(i < captions.size() ? captions.at(i) : DesignerKeys::Empty);
}

void TForm2::SetCursorStepControl(int step)
{
    SpinEdit_CursorMoveRange->setValue(step);
    SpinEdit_CursorMoveRangeChange();
}

void TForm2::SetZoomControl(int percent)
{
    const int value = qBound(ZoomMin, percent, ZoomMax);
    if (TrackBar_ZoomFaktor->value() == value)
        TrackBar_ZoomFaktorChange(value);
    else
        TrackBar_ZoomFaktor->setValue(value);
}

void TForm2::ApplyNewLayoutDefaults()
{
    if (TDesigner *d = Designer) {
        d->GridSize = 20;
        d->GridShown = false;
        d->LineDistance = 40;
        d->ParagraphDistance = 60;
        d->Page1Top = 970;
        d->Page1Bottom = 450;
        d->PageTop = 700;
        d->PageBottom = 450;
        d->SetLayoutFlags({ 1, 1, 0, 0, 0 });
        for (const char *font : { "Arial;8;", "Arial;8;B", "Arial;8;U", "Arial;10;", "Arial;14;" })
            d->AddFont(QString::fromLatin1(font));
    }
    {
        const QSignalBlocker blockGrid(CheckBox_Raster);
        CheckBox_Raster->setChecked(false);
        const QSignalBlocker blockSize(TrackBar_RasterSize);
        TrackBar_RasterSize->setValue(20);
        Label1->setText(QStringLiteral("Rastergröße (20)"));
    }
    LabeledEdit_Anschrift_PosX->setText(QStringLiteral("200"));
    LabeledEdit_Anschrift_PosY->setText(QStringLiteral("500"));
    loadMacroList(ProgramDir() + DesignerFiles::MacroFileName);
    showEveryPageOnce();
}

// ---------------------------------------------------------------------------------------
// Tree

QTreeWidgetItem *TForm2::categoryNode(const QString &text) const
{
    // "Anschrift" names both the category and the address block below it.
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        QTreeWidgetItem *item = *it;
        if (item->text(0) == text && !(item->parent() && item->parent()->text(0) == NodeAnschrift))
            return item;
    }
    return nullptr;
}

QTreeWidgetItem *TForm2::findNode(const QString &text) const
{
    for (const QString &category : { NodeTextfelder, NodeTextbloecke, NodeGrafiken, NodeAnschrift }) {
        const QTreeWidgetItem *parentNode = categoryNode(category);
        for (int i = 0; parentNode && i < parentNode->childCount(); ++i)
            if (parentNode->child(i)->text(0) == text)
                return parentNode->child(i);
    }
    return nullptr;
}

bool TForm2::isElementNode(const QTreeWidgetItem *node) const
{
    // Only the children of the element categories name elements; "Abstaende" or "Tabelle" have
    // a parent and no children too.
    if (!node || !node->parent() || node->childCount() != 0)
        return false;
    const QString category = node->parent()->text(0);
    return category == NodeTextfelder || category == NodeTextbloecke || category == NodeGrafiken
        || (category == NodeAnschrift && node->parent()->parent());
}

QString TForm2::selectedName() const
{
    return SelectedElementName();
}

void TForm2::hidePages()
{
    for (QGroupBox *box : std::as_const(m_pages))
        box->hide();
}

void TForm2::TreeView1Change(QTreeWidgetItem *node)
{
    showPage(node);
}

void TForm2::showPage(QTreeWidgetItem *node)
{
    if (!node)
        return;
    TDesigner *d = Designer;
    if (node != m_lastNode) {
        hidePages();
        m_lastNode = node;
    }
    if (!d)
        return;
    Button_InsertAnschrift->setEnabled(!d->HasAddressBlock());
    Button_UpdateAnschrift->setEnabled(d->HasAddressBlock());
    QStringList fonts;
    d->GetFonts(fonts);

    const QString text = node->text(0);
    QGroupBox *box = nullptr;
    for (QGroupBox *b : std::as_const(m_pages))
        if (b->objectName().compare(QStringLiteral("GroupBox_") + text, Qt::CaseInsensitive) == 0)
            box = b;
    if (box) {
        if (text == NodeOptionen) {
            const QSignalBlocker block(TrackBar_RasterSize);
            TrackBar_RasterSize->setValue(d->GridSize);
            Label1->setText(QStringLiteral("Rastergröße (%1)").arg(d->GridSize));
        } else if (text == NodeAbstaende) {
            LabeledEdit_LineDist->setText(QString::number(d->LineDistance));
            LabeledEdit_ParaDist->setText(QString::number(d->ParagraphDistance));
        } else if (text == NodeSchriftarten) {
            refreshFontList();
        } else if (text == NodeSeitenlayout) {
            const auto flags = d->GetLayoutFlags();
            for (int i = 0; i < 5; ++i)
                m_layoutBoxes[i]->setChecked(flags[i] != 0);
        } else if (text == NodeTabelle) {
            fillTablePage();
        }
        box->show();
    }

    // The canvas shows nothing new unless the tree chose an element.
    bool selectionChanged = false;
    if (node->parent()) {
        const QString parentText = node->parent()->text(0);
        auto select = [&] {
            if (m_treeSelection) {
                d->Select(text, true);
                selectionChanged = true;
            }
        };
        auto showXY = [&](QLineEdit *ex, QLineEdit *ey) {
            int x = 0, y = 0;
            d->GetPosition(text, x, y);
            ex->setText(QString::number(x));
            ey->setText(QString::number(y));
        };
        auto boxNamed = [this](const QString &name) {
            for (QGroupBox *b : std::as_const(m_pages))
                if (b->objectName() == name)
                    return b;
            return static_cast<QGroupBox *>(nullptr);
        };
        if (parentText == NodeTextfelder) {
            select();
            LabeledEdit_AktTextFieldContent->setText(d->GetTextFieldText(text));
            showXY(LabeledEdit_TextField_PosX, LabeledEdit_TextField_PosY);
            LabeledEdit_TextField_CharDiff->setText(QString::number(d->GetLetterSpacing(text)));
            if (!fonts.isEmpty()) {
                m_chosenFont[TextFieldFont] = d->GetFont(text);
                showChosenFont(TextFieldFont);
            }
            showPageCode(ComboBox_AktTextFeldPosCode, d->GetPageCode(text));
            ComboBox_AktTextFeldAlign->setCurrentIndex(itemOfAlignFlags(d->GetAlignment(text)));
            boxNamed(QStringLiteral("GroupBox_EditTextField"))->show();
        } else if (parentText == NodeTextbloecke) {
            select();
            QStringList lines;
            d->GetTextBlockLines(text, lines);
            Memo_TextBlockContent->setPlainText(lines.join(QLatin1Char('\n')));
            showXY(LabeledEdit_TextBlock_PosX, LabeledEdit_TextBlock_PosY);
            LabeledEdit_TextBlock_CharDiff->setText(QString::number(d->GetLetterSpacing(text)));
            if (!fonts.isEmpty()) {
                m_chosenFont[TextBlockFont] = d->GetFont(text);
                showChosenFont(TextBlockFont);
            }
            showPageCode(ComboBox_AktTextBlockPosCode, d->GetPageCode(text));
            boxNamed(QStringLiteral("GroupBox_EditTextBlock"))->show();
        } else if (parentText == NodeGrafiken) {
            select();
            showXY(LabeledEdit_GraphicField_PosX, LabeledEdit_GraphicField_PosY);
            LabeledEdit_GraphicField_Width->setText(QString::number(d->GetGraphicWidth(text)));
            showPageCode(ComboBox_AktGrafikPosCode, d->GetPageCode(text));
            boxNamed(QStringLiteral("GroupBox_EditGraphicField"))->show();
        } else if (parentText == NodeAnschrift) {
            select();
            showXY(LabeledEdit_Anschrift_PosX, LabeledEdit_Anschrift_PosY);
            if (!fonts.isEmpty()) {
                m_chosenFont[AddressFont] = d->GetAddressFont();
                m_chosenFont[LocationFont] = d->GetLocationFont();
                showChosenFont(AddressFont);
                showChosenFont(LocationFont);
            }
            boxNamed(QStringLiteral("GroupBox_Anschrift"))->show();
        }
    }
    if (selectionChanged)
        redraw();
}

void TForm2::showEveryPageOnce()
{
    // Filling the pages must not change which elements the canvas shows selected.
    m_treeSelection = false;
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        nodes << *it;
    for (QTreeWidgetItem *node : std::as_const(nodes))
        TreeView1->setCurrentItem(node);
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
}

void TForm2::removeElementNodes()
{
    for (const QString &category : { NodeGrafiken, NodeTextbloecke, NodeTextfelder, NodeAnschrift }) {
        QTreeWidgetItem *parentNode = categoryNode(category);
        while (parentNode && parentNode->childCount() > 0) {
            QTreeWidgetItem *child = parentNode->child(0);
            if (child == m_lastNode)
                m_lastNode = nullptr;
            delete child;
        }
    }
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
}

void TForm2::addElementNodes()
{
    if (!Designer)
        return;
    QStringList names;
    Designer->ListElements(names);
    for (const QString &name : std::as_const(names)) {
        const QString category = categoryOfElement(name);
        if (!category.isEmpty())
            addNodeUnder(category, name);
    }
}

void TForm2::addNodeUnder(const QString &category, const QString &name)
{
    if (QTreeWidgetItem *parentNode = categoryNode(category)) {
        new QTreeWidgetItem(parentNode, { name });
        parentNode->setExpanded(true);
    }
}

void TForm2::TreeView1KeyUp(QKeyEvent *event)
{
    TDesigner *d = Designer;
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!d || !node)
        return;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Delete && isElementNode(node)) {
        if (d->DeleteElement(node->text(0))) {
            if (m_lastNode == node)
                m_lastNode = nullptr;
            delete node;
            redraw();
            modified();
        }
    } else if (ctrl && event->key() == Qt::Key_C && isElementNode(node)) {
        d->CopyElement(node->text(0));
        redraw();
    } else if (ctrl && event->key() == Qt::Key_V) {
        const QString name = d->PasteElement();
        if (!name.isEmpty()) {
            AddElementNode(name);
            redraw();
            if (Form1)
                Form1->activateWindow();
            modified();
        }
    }
}

// ---------------------------------------------------------------------------------------
// Elements

bool TForm2::hasFonts() const
{
    QStringList fonts;
    if (Designer)
        Designer->GetFonts(fonts);
    return !fonts.isEmpty();
}

void TForm2::insertTextField()
{
    if (!Designer)
        return;
    if (!hasFonts()) {
        Prompter().Message(NoFontsInsert, TPrompter::Warning);
        return;
    }
    const QString name = Designer->AddTextField(LabeledEdit_TextField->text(), m_insertPos.x(), m_insertPos.y(),
        pageCodeOf(ComboBox_TextFeldPosCode), alignFlagOfItem(ComboBox_TextFeldAlign->currentIndex()));
    if (!name.isEmpty()) {
        addNodeUnder(NodeTextfelder, name);
        modified();
    }
    redraw();
}

void TForm2::insertTextBlock()
{
    if (!Designer)
        return;
    if (!hasFonts()) {
        Prompter().Message(NoFontsInsert, TPrompter::Warning);
        return;
    }
    const QStringList lines = memoLines(Memo_TextBlock);
    if (refuseSeparator(lines, QStringLiteral("eingefügt")))
        return;
    const QString name = Designer->AddTextBlock(
        lines, m_insertPos.x(), m_insertPos.y(), pageCodeOf(ComboBox_TextBlockPosCode), FormFile::AlignLeft);
    if (!name.isEmpty()) {
        addNodeUnder(NodeTextbloecke, name);
        modified();
    }
    redraw();
}

void TForm2::insertGraphic()
{
    if (!Designer)
        return;
    const QString file = Prompter().OpenFile(QStringLiteral("Grafik einfügen..."), ProgramDir(), PictureFilter);
    if (file.isEmpty())
        return;
    const QString name = Designer->AddGraphic(
        file, m_insertPos.x(), m_insertPos.y(), num(Edit_ImgWidth, 0), pageCodeOf(ComboBox_GrafikPosCode));
    if (!name.isEmpty()) {
        addNodeUnder(NodeGrafiken, name);
        modified();
    }
    redraw();
}

bool TForm2::addressPosition(int &x, int &y)
{
    for (QLineEdit *e : { LabeledEdit_Anschrift_PosX, LabeledEdit_Anschrift_PosY }) {
        if (!ParseInt(e->text())) {
            // Logged like any unhandled error, and told to the user, who would otherwise see
            // nothing happen.
            const QString message = QStringLiteral("'%1' ist kein gültiger Integerwert").arg(e->text());
            DesignerFiles::AppendErrorLog(m_errorLogFile, QStringLiteral("EConvertError"), message);
            Prompter().Message(message, TPrompter::Error);
            return false;
        }
    }
    x = *ParseInt(LabeledEdit_Anschrift_PosX->text());
    y = *ParseInt(LabeledEdit_Anschrift_PosY->text());
    return true;
}

void TForm2::insertAddress()
{
    if (!Designer)
        return;
    if (!hasFonts()) {
        Prompter().Message(NoFontsInsert, TPrompter::Warning);
        return;
    }
    int x = 0, y = 0;
    if (!addressPosition(x, y))
        return;
    // A block without a chosen font takes the first one: the file cannot name "no font", and
    // reading it back would drop the block.
    const QString name
        = Designer->AddAddressBlock(x, y, qMax(0, m_chosenFont[AddressFont]), qMax(0, m_chosenFont[LocationFont]));
    if (!name.isEmpty()) {
        addNodeUnder(NodeAnschrift, name);
        Button_InsertAnschrift->setEnabled(false);
        Button_UpdateAnschrift->setEnabled(true);
        modified();
    }
    redraw();
}

void TForm2::updateTextField()
{
    const QString name = selectedName();
    if (!Designer || name.isEmpty())
        return;
    if (!TDesigner::CarriesText(LabeledEdit_AktTextFieldContent->text())) {
        Prompter().Message(QStringLiteral("Das Textfeld wurde nicht übernommen: es enthält ein \";\", mit dem die "
                                          "Formulardatei ihre Angaben trennt."),
            TPrompter::Warning);
        return;
    }
    Designer->SetPosition(name, num(LabeledEdit_TextField_PosX, 0), num(LabeledEdit_TextField_PosY, 0));
    Designer->UpdateTextField(name, LabeledEdit_AktTextFieldContent->text(), pageCodeOf(ComboBox_AktTextFeldPosCode),
        alignFlagOfItem(ComboBox_AktTextFeldAlign->currentIndex()), m_chosenFont[TextFieldFont],
        num(LabeledEdit_TextField_CharDiff, 0));
    redraw();
    modified();
}

void TForm2::updateTextBlock()
{
    const QString name = selectedName();
    if (!Designer || name.isEmpty())
        return;
    const QStringList lines = memoLines(Memo_TextBlockContent);
    if (refuseSeparator(lines, QStringLiteral("übernommen")))
        return;
    Designer->UpdateTextBlock(name, lines, pageCodeOf(ComboBox_AktTextBlockPosCode), FormFile::AlignLeft,
        m_chosenFont[TextBlockFont], num(LabeledEdit_TextBlock_CharDiff, 0));
    Designer->SetPosition(name, num(LabeledEdit_TextBlock_PosX, 0), num(LabeledEdit_TextBlock_PosY, 0));
    redraw();
    modified();
}

void TForm2::updateGraphic()
{
    const QString name = selectedName();
    if (!Designer || name.isEmpty())
        return;
    Designer->UpdateGraphic(
        name, m_newImageFile, num(LabeledEdit_GraphicField_Width, 0), pageCodeOf(ComboBox_AktGrafikPosCode));
    Designer->SetPosition(name, num(LabeledEdit_GraphicField_PosX, 0), num(LabeledEdit_GraphicField_PosY, 0));
    redraw();
    modified();
}

void TForm2::updateAddress()
{
    if (!Designer || !Designer->HasAddressBlock())
        return;
    if (m_chosenFont[AddressFont] >= 0)
        Designer->SetAddressFont(m_chosenFont[AddressFont]);
    if (m_chosenFont[LocationFont] >= 0)
        Designer->SetLocationFont(m_chosenFont[LocationFont]);
    int x = 0, y = 0;
    if (addressPosition(x, y))
        Designer->SetPosition(NodeAnschrift, x, y);
    redraw();
    modified();
}

void TForm2::setDistances()
{
    if (!Designer)
        return;
    Designer->LineDistance = num(LabeledEdit_LineDist, 40);
    Designer->ParagraphDistance = num(LabeledEdit_ParaDist, 60);
    redraw();
    modified();
}

// ---------------------------------------------------------------------------------------
// Fonts

QString TForm2::fontText(int index) const
{
    QStringList fonts;
    if (Designer)
        Designer->GetFonts(fonts);
    return index >= 0 && index < fonts.size() ? fonts.at(index) : QString();
}

void TForm2::refreshFontList()
{
    QStringList fonts;
    if (Designer)
        Designer->GetFonts(fonts);
    ListBox_Fonts->clear();
    ListBox_Fonts->addItems(fonts);
}

void TForm2::addFont()
{
    if (!Designer)
        return;
    QFont font(QStringLiteral("Arial"), 10);
    if (!m_fontChooser(font, this))
        return;
    Designer->AddFont(DesignerFiles::FontText(
        font.family(), font.pointSize(), font.bold(), font.italic(), font.underline(), font.strikeOut()));
    refreshFontList();
    modified();
}

void TForm2::removeFont()
{
    const QListWidgetItem *item = ListBox_Fonts->currentItem();
    if (!Designer || !item)
        return;
    const QString text = item->text();
    QStringList fonts;
    Designer->GetFonts(fonts);
    const int index = int(fonts.indexOf(text));
    if (!Designer->RemoveFont(text)) {
        Prompter().Message(
            QStringLiteral("Font \"%1\" konnte nicht entfernt werden. Schriftart in Verwendung").arg(text),
            TPrompter::Warning);
        return;
    }
    // The chosen fonts follow their font down the list, as the elements do.
    for (int &chosen : m_chosenFont)
        if (index >= 0 && chosen > index)
            --chosen;
        else if (index >= 0 && chosen == index)
            chosen = -1;
    refreshFontList();
    modified();
}

void TForm2::FontButtonClick(int purpose)
{
    QStringList fonts;
    if (Designer)
        Designer->GetFonts(fonts);
    PopupMenu_Fonts->clear();
    for (int i = 0; i < fonts.size(); ++i) {
        QAction *a = PopupMenu_Fonts->addAction(QStringLiteral("[ %1 ]  -  %2").arg(i).arg(fonts.at(i)));
        a->setObjectName(QStringLiteral("Font_%1").arg(i));
        connect(a, &QAction::triggered, this, [this, purpose, i] { ChooseFont(purpose, i); });
    }
    PopupMenu_Fonts->popup(QCursor::pos());
}

void TForm2::ChooseFont(int purpose, int index)
{
    if (purpose < AddressFont || purpose > TableHeaderFont)
        return;
    m_chosenFont[purpose] = index;
    showChosenFont(purpose);
    modified();
}

void TForm2::showChosenFont(int purpose)
{
    const QString font = fontText(m_chosenFont[purpose]);
    switch (purpose) {
    case AddressFont:
        Label_AnschriftFont->setText(font);
        break;
    case LocationFont:
        Label_StandortFont->setText(font);
        break;
    case TextBlockFont:
        Label_TextBlockFont->setText(font);
        break;
    case TextFieldFont:
        Label_TextFeldFont->setText(font);
        break;
    case TableContentFont:
        Label_TableFontArtikel->setText(QStringLiteral("Tabelleninhalt [%1]").arg(font));
        break;
    case TableGroupFont:
        Label_TableFontArtikelGroupHeader->setText(QStringLiteral("Artikelgruppenübersicht [%1]").arg(font));
        break;
    case TableHeaderFont:
        Label_TableFontHeader->setText(QStringLiteral("Kopfzeile [%1]").arg(font));
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Page layout, table, pages, zoom, options

void TForm2::ApplyPageSetup()
{
    if (!Designer)
        return;
    std::array<quint8, 5> flags {};
    for (int i = 0; i < 5; ++i)
        flags[i] = m_layoutBoxes[i]->isChecked() ? 1 : 0;
    Designer->SetLayoutFlags(flags);
    redraw();
    modified();
}

void TForm2::fillTablePage()
{
    TDesigner *d = Designer;
    LabeledEdit_Page1Top->setText(QString::number(d->Page1Top));
    LabeledEdit_Page1Bottom->setText(QString::number(d->Page1Bottom));
    LabeledEdit_PageTop->setText(QString::number(d->PageTop));
    LabeledEdit_PageBottom->setText(QString::number(d->PageBottom));
    const int count = qMax(0, d->GetColumnCount());
    setSpin(SpinEdit_ColCount, count);
    {
        const QSignalBlocker block(SpinEdit_CurrentCol);
        SpinEdit_CurrentCol->setMaximum(count);
    }
    LabeledEdit_ZSNoRab->setText(QString::number(d->GetZSNoRab()));
    LabeledEdit_ZSRab->setText(QString::number(d->GetZSRab()));
    SpinEdit_CurrentColChange();
}

void TForm2::Button_ApplyTableClick()
{
    TDesigner *d = Designer;
    if (!d)
        return;
    if (!hasFonts()) {
        Prompter().Message(NoFontsTable, TPrompter::Warning);
        return;
    }
    const int count = SpinEdit_ColCount->value();
    if (d->ColumnsHoldSettings(count)
        && Prompter().Question(QStringLiteral("Die Spalten %1 bis %2 enthalten Einstellungen, die verloren gehen. "
                                              "Sollen sie trotzdem entfernt werden?")
                                   .arg(count + 1)
                                   .arg(d->GetColumnCount()),
               TPrompter::YesNo, TPrompter::Warning)
            != TPrompter::AnswerYes) {
        setSpin(SpinEdit_ColCount, d->GetColumnCount());
        return;
    }
    {
        const QSignalBlocker block(SpinEdit_CurrentCol);
        if (SpinEdit_CurrentCol->value() > count)
            SpinEdit_CurrentCol->setValue(count);
        d->SetColumnCount(count);
        d->Page1Top = num(LabeledEdit_Page1Top, 0);
        d->Page1Bottom = num(LabeledEdit_Page1Bottom, 0);
        d->PageTop = num(LabeledEdit_PageTop, 0);
        d->PageBottom = num(LabeledEdit_PageBottom, 0);
        SpinEdit_CurrentCol->setMaximum(count);
    }
    const int c = SpinEdit_CurrentCol->value();
    if (c >= 1) {
        const int i = c - 1;
        d->SetZSNoRab(num(LabeledEdit_ZSNoRab, -1));
        d->SetZSRab(num(LabeledEdit_ZSRab, -1));
        d->SetColumnHeader1(i, LabeledEdit_TableHeader1->text());
        d->SetColumnHeader2(i, LabeledEdit_TableHeader2->text());
        d->SetColumnType(i, num(LabeledEdit_TableColType, 0));
        d->SetColumnAlignment(i, alignFlagOfItem(ComboBox_TableColAlign->currentIndex()));
        d->SetColumnWidth(i, num(LabeledEdit_TableColWidth, 0));
        d->SetColumnWrapWidth(i, num(LabeledEdit_TableColWrapWidth, 0));
        d->SetColumnHeaderFont(i, m_chosenFont[TableHeaderFont]);
        d->SetColumnGroupFont(i, m_chosenFont[TableGroupFont]);
        d->SetColumnContentFont(i, m_chosenFont[TableContentFont]);
    }
    redraw();
    showPage(m_lastNode);
    modified();
}

void TForm2::SpinEdit_ColCountChange()
{
    TDesigner *d = Designer;
    if (!d)
        return;
    if (!hasFonts()) {
        setSpin(SpinEdit_ColCount, qMax(0, d->GetColumnCount()));
        Prompter().Message(NoFontsTable, TPrompter::Warning);
        return;
    }
    setSpin(SpinEdit_ColCount, qBound(0, SpinEdit_ColCount->value(), MaxColumns));
    Button_ApplyTableClick();
}

void TForm2::SpinEdit_CurrentColChange()
{
    TDesigner *d = Designer;
    if (!d)
        return;
    const int count = d->GetColumnCount();
    if (count <= 0) {
        setSpin(SpinEdit_CurrentCol, 0);
        LabeledEdit_TableHeader1->setText(NoColumn);
        LabeledEdit_TableHeader2->setText(NoColumn);
        return;
    }
    if (SpinEdit_CurrentCol->value() > count)
        setSpin(SpinEdit_CurrentCol, count);
    const int c = SpinEdit_CurrentCol->value();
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
        m_chosenFont[TableHeaderFont] = m_chosenFont[TableGroupFont] = m_chosenFont[TableContentFont] = -1;
        return;
    }
    const int i = c - 1;
    const QStringList headers = d->GetColumnHeaders(i);
    LabeledEdit_TableHeader1->setText(headers.value(0));
    LabeledEdit_TableHeader2->setText(headers.value(1));
    LabeledEdit_TableColType->setText(QString::number(d->GetColumnType(i)));
    ComboBox_TableColAlign->setCurrentIndex(itemOfAlignFlags(d->GetColumnAlignment(i)));
    LabeledEdit_TableColWidth->setText(QString::number(d->GetColumnWidth(i)));
    LabeledEdit_TableColWrapWidth->setText(QString::number(d->GetColumnWrapWidth(i)));
    QStringList fonts;
    d->GetFonts(fonts);
    if (fonts.isEmpty())
        return;
    const std::array<std::pair<int, int>, 3> columnFonts { { { TableHeaderFont, d->GetColumnHeaderFont(i) },
        { TableContentFont, d->GetColumnContentFont(i) }, { TableGroupFont, d->GetColumnGroupFont(i) } } };
    for (const auto &[purpose, font] : columnFonts) {
        if (font < 0 || font >= fonts.size())
            continue;
        m_chosenFont[purpose] = font;
        showChosenFont(purpose);
    }
}

void TForm2::SpinEdit_LastPageChange()
{
    if (!Designer)
        return;
    const int last = qBound(1, SpinEdit_LastPage->value(), MaxPages);
    Designer->LastPage = last;
    if (Designer->CurrentPage > last)
        Designer->CurrentPage = last;
    showCurrentPage();
}

void TForm2::Button_IncPageClick()
{
    if (Designer && Designer->CurrentPage < Designer->LastPage) {
        ++Designer->CurrentPage;
        showCurrentPage();
    }
}

void TForm2::Button_DecPageClick()
{
    if (Designer && Designer->CurrentPage > 1) {
        --Designer->CurrentPage;
        showCurrentPage();
    }
}

void TForm2::showCurrentPage()
{
    StaticText_CurrentPage->setText(QString::number(Designer->CurrentPage));
    redraw();
}

void TForm2::TrackBar_ZoomFaktorChange(int position)
{
    double zoom = position / 100.0;
    if (Form1) {
        Form1->ApplyZoom(position);
        zoom = Designer ? Designer->Zoom() : zoom;
    } else if (Designer) {
        Designer->SetZoom(position);
        Designer->UpdateScale(Designer->Screen());
        zoom = Designer->Zoom();
        redraw();
    }
    Label_ZoomFaktor->setText(QStringLiteral("Zoom ( %1 % )").arg(std::lround(zoom * 100)));
    QSettings s = DesignerSettings();
    s.setValue(DesignerKeys::Settings + QLatin1Char('/') + DesignerKeys::Zoom, position);
}

void TForm2::TrackBar_RasterSizeChange(int size)
{
    Label1->setText(QStringLiteral("Rastergröße (%1)").arg(size));
    if (Designer) {
        Designer->GridSize = size;
        redraw();
    }
}

void TForm2::SpinEdit_CursorMoveRangeChange()
{
    int step = SpinEdit_CursorMoveRange->value();
    if (step <= 0)
        step = 1;
    else if (step > 100)
        step = 99;
    setSpin(SpinEdit_CursorMoveRange, step);
    m_cursorStep = step;
    QSettings s = DesignerSettings();
    s.setValue(DesignerKeys::Settings + QLatin1Char('/') + DesignerKeys::CursorMovePos, step);
}

// ---------------------------------------------------------------------------------------
// Replacement macros

void TForm2::loadMacroList(const QString &path)
{
    QStringList lines;
    if (!LoadStringsFromFile(path, lines)) {
        Button_ClearMacroListClick();
        return;
    }
    ListBox_MacroList->clear();
    ListBox_MacroList->addItems(lines);
    Label_LoadedMacroList->setText(QFileInfo(path).fileName());
}

void TForm2::Button_LoadMacroListClick()
{
    const QString file = Prompter().OpenFile(
        QStringLiteral("Ersetzungsmakroliste laden..."), ProgramDir(), QStringLiteral("Textdateien (*.txt)"));
    if (!file.isEmpty())
        loadMacroList(file);
}

void TForm2::Button_ClearMacroListClick()
{
    ListBox_MacroList->clear();
    Label_LoadedMacroList->clear();
    Edit_SearchMacro->clear();
}

void TForm2::Edit_SearchMacroChange()
{
    QStringList entries;
    for (int i = 0; i < ListBox_MacroList->count(); ++i)
        entries << ListBox_MacroList->item(i)->text();
    const int found = DesignerFiles::FindMacro(entries, Edit_SearchMacro->text());
    if (found >= 0)
        ListBox_MacroList->setCurrentRow(found);
}

void TForm2::PopupMenu_MacrosPopup()
{
    PopupMenu_Macros->clear();
    for (int i = 0; i < ListBox_MacroList->count(); ++i) {
        QAction *a = PopupMenu_Macros->addAction(DesignerFiles::MacroMenuCaption(ListBox_MacroList->item(i)->text()));
        a->setObjectName(QStringLiteral("Item_%1").arg(i));
        connect(a, &QAction::triggered, this, [this, a] { InsertMacro(a->text()); });
    }
}

void TForm2::openMacroPopup(QWidget *target, const QPoint &globalPos)
{
    m_macroTarget = target;
    PopupMenu_MacrosPopup();
    PopupMenu_Macros->popup(globalPos);
}

void TForm2::InsertMacro(const QString &caption)
{
    const QString name = DesignerFiles::MacroNameOfCaption(caption);
    if (auto *edit = qobject_cast<QLineEdit *>(m_macroTarget))
        edit->insert(name);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(m_macroTarget))
        memo->textCursor().insertText(name);
    else
        return;
    modified();
}

// ---------------------------------------------------------------------------------------
// Files

void TForm2::resetToNewLayout()
{
    if (Designer)
        Designer->Clear();
    removeElementNodes();
    ApplyNewLayoutDefaults();
    redraw();
}

bool TForm2::OpenLayout(const QString &path)
{
    if (!Designer || layoutMissing(path))
        return false;
    Designer->Clear();
    removeElementNodes();
    redraw();
    Designer->LoadFromFile(path);
    if (Designer->LoadStopped()) {
        // What was read is only part of the file: a save must not overwrite the file with it.
        resetToNewLayout();
        m_currentFile.clear();
        m_modified = false;
        Timer1Timer();
        return false;
    }
    redraw();
    showEveryPageOnce();
    addElementNodes();
    m_currentFile = path;
    m_currentFileRead = true;
    m_modified = false;
    Timer1Timer();
    return true;
}

void TForm2::StartNewFile(const QString &path)
{
    m_currentFile = path;
    m_currentFileRead = false;
    m_modified = false;
    Timer1Timer();
}

void TForm2::Designerzurcksetzen1Click()
{
    if (m_modified) {
        const TPrompter::Answer answer = Prompter().Question(NewQuestion, TPrompter::YesNoCancel, TPrompter::Warning);
        if (answer == TPrompter::AnswerYes) {
            Formularspeichern1Click();
            if (!m_saved) {
                m_currentFile.clear();
                return;
            }
        } else if (answer != TPrompter::AnswerNo) {
            m_currentFile.clear();
            return;
        }
    }
    resetToNewLayout();
    m_currentFile.clear();
    m_modified = false;
    Timer1Timer();
}

void TForm2::Formularladen1Click()
{
    if (m_modified) {
        const TPrompter::Answer answer = Prompter().Question(NewQuestion, TPrompter::YesNoCancel, TPrompter::Warning);
        if (answer == TPrompter::AnswerYes) {
            Formularspeichern1Click();
            if (!m_saved)
                return;
            resetToNewLayout();
            m_currentFile.clear();
            m_modified = false;
            Timer1Timer();
        } else if (answer != TPrompter::AnswerNo) {
            return;
        }
        // No: the unsaved layout stays until a file has been chosen, so that cancelling the
        // dialog loses nothing.
    }
    const QString dir = m_currentFile.isEmpty() ? ProgramDir() : QFileInfo(m_currentFile).absolutePath();
    QString path = Prompter().OpenFile(QStringLiteral("Formulardatei laden..."), dir, FormFilter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path))
        path += QLatin1Char('.') + FormSuffix;
    OpenLayout(path);
}

void TForm2::Formularspeichern1Click()
{
    m_saved = false;
    if (!Designer)
        return;
    const QString dir = m_currentFile.isEmpty() ? ProgramDir() : QFileInfo(m_currentFile).absolutePath();
    QString path = Prompter().SaveFile(QStringLiteral("Formulardatei speichern unter..."), dir, FormFilter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + FormSuffix;
    if (QFileInfo::exists(path)
        && Prompter().Question(OverwriteQuestion, TPrompter::YesNo, TPrompter::Warning) != TPrompter::AnswerYes)
        return;
    // A failed save has told the user; the layout stays unsaved.
    if (Designer->SaveToFile(path) != 0)
        return;
    m_saved = true;
    m_currentFile = path;
    m_currentFileRead = true;
    m_modified = false;
    Timer1Timer();
    updateRecentFiles();
}

void TForm2::Formularspeichern2Click()
{
    if (m_currentFile.isEmpty()) {
        Formularspeichern1Click();
        return;
    }
    m_saved = false;
    if (!Designer)
        return;
    // A file named but never read (a new layout of the launcher) may have been made meanwhile.
    if (!m_currentFileRead && QFileInfo::exists(m_currentFile)
        && Prompter().Question(OverwriteQuestion, TPrompter::YesNo, TPrompter::Warning) != TPrompter::AnswerYes)
        return;
    if (Designer->SaveToFile(m_currentFile) != 0)
        return;
    m_saved = true;
    m_currentFileRead = true;
    m_modified = false;
    Timer1Timer();
    updateRecentFiles();
}

void TForm2::Beenden1Click()
{
    close();
}

QStringList TForm2::RecentFiles()
{
    const QSettings s = DesignerSettings();
    QStringList files;
    for (int i = 0; i < DesignerKeys::RecentCount; ++i)
        files << s.value(DesignerKeys::LastUsed + QLatin1Char('/') + DesignerKeys::LastUsedKey(i), DesignerKeys::Empty)
                     .toString();
    return files;
}

void TForm2::updateRecentFiles()
{
    const QStringList before = RecentFiles();
    const QStringList after = DesignerFiles::AddRecentFile(before, m_currentFile);
    if (after != before) {
        QSettings s = DesignerSettings();
        for (int i = 0; i < DesignerKeys::RecentCount; ++i)
            s.setValue(DesignerKeys::LastUsed + QLatin1Char('/') + DesignerKeys::LastUsedKey(i), after.value(i));
    }
    SetRecentFileCaptions(RecentFiles());
}

void TForm2::LastUsedClick(int index)
{
    const QString file = RecentFiles().value(index, DesignerKeys::Empty);
    if (file == DesignerKeys::Empty || !Designer || layoutMissing(file))
        return;
    if (m_modified) {
        const TPrompter::Answer answer = Prompter().Question(SaveQuestion, TPrompter::YesNoCancel, TPrompter::Warning);
        if (answer == TPrompter::AnswerYes) {
            Formularspeichern1Click();
            if (!m_saved) {
                Prompter().Message(NotSaved, TPrompter::Error);
                return;
            }
        } else if (answer != TPrompter::AnswerNo) {
            return;
        }
    }
    OpenLayout(file);
}
