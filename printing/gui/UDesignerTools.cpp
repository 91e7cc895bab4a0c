/*
 * Builds and runs the designer's tool window. On the left it has a tree of categories and
 * elements, plus a page bar. On the right, every property page is stacked in one shared place,
 * with a zoom slider below and the insertion position in the status bar. Choosing a tree node
 * calls showPage, which hides the other pages and fills and shows the page named after the node,
 * or for an element the page of its category. An element is selected on the canvas only when the
 * user picked it in the tree, tracked by m_treeSelection. Chosen fonts are kept per purpose as
 * indexes into the document's font list and pushed to every page through ShowFont.
 */
#include "UDesignerTools.h"

#include "UCfg.h"
#include "UDesigner.h"
#include "UDesignerCanvas.h"
#include "UDesignerFiles.h"
#include "UDesignerPages.h"
#include "UErrorHandlers.h"
#include "UFormFile.h"
#include "UPrompter.h"

#include <QAction>
#include <QBoxLayout>
#include <QCursor>
#include <QFile>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>

// Set at the end of the constructor, and cleared by the destructor only while it still points to
// that window.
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
// Zoom percent limits of the slider, also used by SetZoomControl.
constexpr int ZoomMin = 20, ZoomMax = 200;
constexpr int MaxPages = 255;

// The tree node that holds an element: the part of its name before the first "_" decides;
// the table and the draw field have none.
QString categoryOfElement(const QString &name)
{
    // With no "_" the whole name is taken, e.g. "Textfeld_3" gives "Textfelder", "Anschrift" gives
    // "Anschrift", and "Tabelle" gives an empty string.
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
    // Takes the hint over all direct children combined, plus the layout's margins. Pages needing
    // 300×200 and 250×400 give 300×400.
    QSize need(QSize (QWidget::*hint)() const) const
    {
        QSize s;
        for (const QWidget *page : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            s = s.expandedTo((page->*hint)());
        return s.grownBy(layout() ? layout()->contentsMargins() : QMargins());
    }
};
} // namespace

// ---------------------------------------------------------------------------------------
// Window

TForm2::TForm2(QWidget *parent)
    : QMainWindow(parent)
{
    // -1 marks a purpose with no font chosen.
    m_chosenFont.fill(-1);
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("quorFDesigner "));
    // Wraps QFontDialog: the font is replaced only when the dialog is accepted, and the result
    // tells whether it was.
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
    // The categories, before any element node exists ("Anschrift" names the address block too).
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        m_categories.insert((*it)->text(0), *it);
    // The filters set m_treeSelection on a mouse press or key press, so the showPage that follows
    // counts as the user's own choice.
    TreeView1->installEventFilter(this);
    TreeView1->viewport()->installEventFilter(this);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) { showPage(current); });
    // A click on the node that is already current emits no currentItemChanged, so this handler is
    // still needed to show the page.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        m_treeSelection = true;
        showPage(item);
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
    // Every page is put into cell 0,0 of this grid. buildPages static_casts the layout, so it must
    // exist before buildPages runs.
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
    // 70 matches the label's initial text.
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
    // No page shows until a node is chosen.
    hidePages();

    // While the designer is open its log takes the errors that no one handles; a new
    // designer starts a new log.
    m_errorLogFile = ProgramDir() + DesignerFiles::ErrorLogName;
    // Deletes the previous log, so each designer session starts a new one.
    QFile::remove(m_errorLogFile);
    // Held for the window's lifetime; while it lives, unhandled errors go to writeErrorLog.
    m_errorScope = std::make_unique<TErrorHandlerScope>([this](const QString &message) { writeErrorLog(message); });

    Timer1 = new QTimer(this);
    // Every 250 ms the captions are refreshed from the file name and the modified flag.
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
        // i is captured by value, so each entry reports its own slot.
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

void TForm2::buildPages(QWidget *host)
{
    // Relies on the QGridLayout that the constructor gives the host.
    auto *place = static_cast<QGridLayout *>(host->layout());
    auto add = [&](auto *page) {
        page->setParent(host);
        place->addWidget(page, 0, 0);
        // m_pages is searched by showPage and receives every ShowFont broadcast.
        m_pages.append(page);
        return page;
    };
    add(new TDistancesPage(*this));
    add(new TFontsPage(*this));
    add(new TPageLayoutPage(*this));
    m_macrosPage = add(new TMacrosPage(*this));
    m_addressPage = add(new TAddressPage(*this));
    add(new TTablePage(*this));
    add(new TTextFieldsPage(*this));
    add(new TTextBlocksPage(*this));
    add(new TGraphicsPage(*this));
    m_optionsPage = add(new TOptionsPage(*this));
    add(new TTextFieldPage(*this));
    add(new TTextBlockPage(*this));
    add(new TGraphicPage(*this));
}

void TForm2::AddMacroTarget(QWidget *w)
{
    m_macroTargets.append(w);
    // The custom context menu opens the macro popup for this widget.
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    w->installEventFilter(this);
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        memo->viewport()->installEventFilter(this);
    connect(w, &QWidget::customContextMenuRequested, this,
        [this, w](const QPoint &pos) { openMacroPopup(w, w->mapToGlobal(pos)); });
}

// ---------------------------------------------------------------------------------------
// Events

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Tree events are never consumed. A press or key press sets the tree-selection flag, and a key
    // release on the tree runs the delete, copy and paste keys.
    if (watched == TreeView1 || watched == TreeView1->viewport()) {
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress)
            m_treeSelection = true;
        else if (type == QEvent::KeyRelease && watched == TreeView1)
            TreeView1KeyUp(static_cast<QKeyEvent *>(event));
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        // A right press records its target. A memo's viewport is mapped to the memo itself, so
        // InsertMacro's QPlainTextEdit cast succeeds.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            QWidget *w = qobject_cast<QWidget *>(watched);
            if (w && qobject_cast<QPlainTextEdit *>(w->parentWidget())
                && w == static_cast<QPlainTextEdit *>(w->parentWidget())->viewport())
                w = w->parentWidget();
            m_macroTarget = w;
        }
        return false;
    }
    // The memos cannot carry a ";" either.
    if (type == QEvent::KeyPress && qobject_cast<QPlainTextEdit *>(watched)
        && m_macroTargets.contains(static_cast<QWidget *>(watched)))
        return static_cast<QKeyEvent *>(event)->text().contains(QLatin1Char(';'));
    return false;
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

void TForm2::RedrawCanvas()
{
    // Without the canvas window the designer's own canvas is cleared instead.
    if (Form1)
        Form1->Redraw();
    else if (Designer)
        Designer->ClearCanvas();
}

bool TForm2::HasFonts() const
{
    QStringList fonts;
    // Asks the designer each time; no designer counts as no fonts.
    if (Designer)
        Designer->GetFonts(fonts);
    return !fonts.isEmpty();
}

bool TForm2::AskFont(QFont &font)
{
    return m_fontChooser(font, this);
}

bool TForm2::SnapToGrid() const
{
    // m_optionsPage is set by buildPages, which the constructor runs.
    return m_optionsPage->SnapToGrid();
}

int TForm2::CursorStep() const
{
    return m_optionsPage->CursorStep();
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
    // A selection made from the canvas must not select on the canvas again, so the flag is
    // cleared. Signals are blocked so that showPage runs once, explicitly.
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
    // A name without a known prefix goes beside the current node, under its parent. If neither
    // gives a parent, no node is added.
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
    // Cleared before the delete so showPage never compares against a dangling pointer.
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
    // E.g. "120 , 340".
    m_insertPosLabel->setText(QStringLiteral("%1 , %2").arg(tenthMm.x()).arg(tenthMm.y()));
}

void TForm2::SetPageControls(int lastPage, int currentPage)
{
    DesignerControls::SetSpin(SpinEdit_LastPage, lastPage);
    StaticText_CurrentPage->setText(QString::number(currentPage));
}

void TForm2::SetRecentFileCaptions(const QStringList &captions)
{
    for (int i = 0; i < DesignerKeys::RecentCount; ++i)
        mLastUsed[i]->setText(i < captions.size() ? captions.at(i) : DesignerKeys::Empty);
}

void TForm2::SetZoomControl(int percent)
{
    const int value = qBound(ZoomMin, percent, ZoomMax);
    // setValue emits nothing when the value is unchanged, so the handler is called directly to
    // apply the zoom anyway. A request for 250 becomes 200.
    if (TrackBar_ZoomFaktor->value() == value)
        TrackBar_ZoomFaktorChange(value);
    else
        TrackBar_ZoomFaktor->setValue(value);
}

void TForm2::SetGridBoxEnabled(bool enabled)
{
    m_optionsPage->SetGridBoxEnabled(enabled);
}

void TForm2::SetCursorStepControl(int step)
{
    m_optionsPage->SetCursorStep(step);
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
        // The defaults go into the document first. The options, address and macro pages follow,
        // and showEveryPageOnce runs last so that each page is filled from the new values.
        d->SetLayoutFlags({ 1, 1, 0, 0, 0 });
        // Five default fonts, indexes 0 to 4.
        for (const char *font : { "Arial;8;", "Arial;8;B", "Arial;8;U", "Arial;10;", "Arial;14;" })
            d->AddFont(QString::fromLatin1(font));
    }
    m_optionsPage->ApplyDefaults();
    m_addressPage->SetDefaultPosition();
    m_macrosPage->LoadMacroList(ProgramDir() + DesignerFiles::MacroFileName);
    showEveryPageOnce();
}

// ---------------------------------------------------------------------------------------
// Tree

QTreeWidgetItem *TForm2::categoryNode(const QString &text) const
{
    // Returns nullptr for an unknown text.
    return m_categories.value(text);
}

void TForm2::AddNodeUnder(const QString &category, const QString &name)
{
    if (QTreeWidgetItem *parentNode = categoryNode(category)) {
        new QTreeWidgetItem(parentNode, { name });
        parentNode->setExpanded(true);
    }
}

void TForm2::ShowPageAgain()
{
    showPage(m_lastNode);
}

void TForm2::showPage(QTreeWidgetItem *node)
{
    if (!node)
        return;
    TDesigner *d = Designer;
    // Pages are hidden only when the node changes, so a refresh of the same node keeps its page
    // visible.
    if (node != m_lastNode) {
        hidePages();
        m_lastNode = node;
    }
    // Without a designer, the pages stay hidden.
    if (!d)
        return;
    m_addressPage->EnableButtons(*d);
    auto pageNamed = [this](const QString &name) -> TDesignerPage * {
        for (TDesignerPage *p : std::as_const(m_pages))
            if (p->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return p;
        return nullptr;
    };

    // The page named after the node: a category's, filled from the document.
    const QString text = node->text(0);
    const bool element = isElementNode(node);
    if (TDesignerPage *page = pageNamed(QStringLiteral("GroupBox_") + text)) {
        // An element node whose name matches a page, the address block "Anschrift", is shown here
        // but filled below with the element's name.
        if (!element)
            page->Fill(*d, QString());
        page->show();
    }

    // An element's page, by its category. The canvas shows nothing new unless the tree chose it.
    if (!element)
        return;
    // The parent exists, because isElementNode requires one.
    const QString category = node->parent()->text(0);
    const QString pageName = category == NodeTextfelder ? QStringLiteral("GroupBox_EditTextField")
        : category == NodeTextbloecke                   ? QStringLiteral("GroupBox_EditTextBlock")
        : category == NodeGrafiken                      ? QStringLiteral("GroupBox_EditGraphicField")
                                                        : QStringLiteral("GroupBox_Anschrift");
    bool selectionChanged = false;
    if (m_treeSelection) {
        d->Select(text, true);
        selectionChanged = true;
    }
    TDesignerPage *page = pageNamed(pageName);
    // A page name not in the list would return nullptr.
    page->Fill(*d, text);
    page->show();
    if (selectionChanged)
        RedrawCanvas();
}

QTreeWidgetItem *TForm2::findNode(const QString &text) const
{
    // Searches only the children of the four element categories and returns the first match.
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

void TForm2::hidePages()
{
    for (QGroupBox *box : std::as_const(m_pages))
        box->hide();
}

void TForm2::showEveryPageOnce()
{
    // Filling the pages must not change which elements the canvas shows selected.
    m_treeSelection = false;
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        nodes << *it;
    // Each setCurrentItem emits currentItemChanged, which runs showPage and fills that node's
    // page. The walk ends on the first top-level node.
    for (QTreeWidgetItem *node : std::as_const(nodes))
        TreeView1->setCurrentItem(node);
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
}

void TForm2::removeElementNodes()
{
    for (const QString &category : { NodeGrafiken, NodeTextbloecke, NodeTextfelder, NodeAnschrift }) {
        QTreeWidgetItem *parentNode = categoryNode(category);
        // Always removes the first child until none is left, clearing m_lastNode when it is
        // deleted.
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
        // Elements without a category prefix, such as the table, get no node.
        if (!category.isEmpty())
            AddNodeUnder(category, name);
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
        // The node is removed only if the designer actually deleted the element.
        if (d->DeleteElement(node->text(0))) {
            if (m_lastNode == node)
                m_lastNode = nullptr;
            delete node;
            RedrawCanvas();
            MarkModified();
        }
    } else if (ctrl && event->key() == Qt::Key_C && isElementNode(node)) {
        d->CopyElement(node->text(0));
        RedrawCanvas();
    } else if (ctrl && event->key() == Qt::Key_V) {
        const QString name = d->PasteElement();
        if (!name.isEmpty()) {
            AddElementNode(name);
            RedrawCanvas();
            if (Form1)
                Form1->activateWindow();
            MarkModified();
        }
    }
}

// ---------------------------------------------------------------------------------------
// Chosen fonts

QString TForm2::fontText(int index) const
{
    QStringList fonts;
    if (Designer)
        Designer->GetFonts(fonts);
    // An index outside the list gives an empty text.
    return index >= 0 && index < fonts.size() ? fonts.at(index) : QString();
}

void TForm2::FontButtonClick(int purpose)
{
    QStringList fonts;
    if (Designer)
        Designer->GetFonts(fonts);
    PopupMenu_Fonts->clear();
    for (int i = 0; i < fonts.size(); ++i) {
        // E.g. "[ 2 ]  -  Arial;8;U".
        QAction *a = PopupMenu_Fonts->addAction(QStringLiteral("[ %1 ]  -  %2").arg(i).arg(fonts.at(i)));
        a->setObjectName(QStringLiteral("Font_%1").arg(i));
        connect(a, &QAction::triggered, this, [this, purpose, i] { ChooseFont(purpose, i); });
    }
    PopupMenu_Fonts->popup(QCursor::pos());
}

void TForm2::ChooseFont(int purpose, int index)
{
    // Purposes outside AddressFont .. TableHeaderFont are ignored. Unlike SetChosenFont, a choice
    // made here marks the document modified.
    if (purpose < AddressFont || purpose > TableHeaderFont)
        return;
    m_chosenFont[purpose] = index;
    showChosenFont(purpose);
    MarkModified();
}

void TForm2::SetChosenFont(int purpose, int index)
{
    m_chosenFont[purpose] = index;
    showChosenFont(purpose);
}

void TForm2::showChosenFont(int purpose)
{
    const QString font = fontText(m_chosenFont[purpose]);
    for (TDesignerPage *page : std::as_const(m_pages))
        page->ShowFont(purpose, font);
}

void TForm2::FontRemoved(int index)
{
    if (index < 0)
        return;
    // Later indexes move down one, and a choice of the removed font is dropped. Chosen {1, 3, 2}
    // with index 2 removed becomes {1, 2, -1}.
    for (int &chosen : m_chosenFont)
        if (chosen > index)
            --chosen;
        else if (chosen == index)
            chosen = -1;
}

// ---------------------------------------------------------------------------------------
// Page bar and zoom

void TForm2::SpinEdit_LastPageChange()
{
    if (!Designer)
        return;
    // The current page is pulled down when it lies past the new last page, e.g. page 5 with a new
    // last page of 3 becomes 3.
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
    // Dereferences Designer without a check; every caller checks it first.
    StaticText_CurrentPage->setText(QString::number(Designer->CurrentPage));
    RedrawCanvas();
}

void TForm2::TrackBar_ZoomFaktorChange(int position)
{
    double zoom = position / 100.0;
    if (Form1) {
        Form1->ApplyZoom(position);
        // The label shows the zoom the designer ended up with, which may differ from the slider. A
        // position of 70 with no designer gives 0.7, shown as "Zoom ( 70 % )".
        zoom = Designer ? Designer->Zoom() : zoom;
    } else if (Designer) {
        Designer->SetZoom(position);
        Designer->UpdateScale(Designer->Screen());
        zoom = Designer->Zoom();
        RedrawCanvas();
    }
    Label_ZoomFaktor->setText(QStringLiteral("Zoom ( %1 % )").arg(std::lround(zoom * 100)));
    QSettings s = DesignerSettings();
    // The slider position is saved, not the resulting zoom.
    s.setValue(DesignerKeys::Settings + QLatin1Char('/') + DesignerKeys::Zoom, position);
}

// ---------------------------------------------------------------------------------------
// Replacement macros

void TForm2::PopupMenu_MacrosPopup()
{
    PopupMenu_Macros->clear();
    const QStringList entries = m_macrosPage->Entries();
    for (int i = 0; i < entries.size(); ++i) {
        QAction *a = PopupMenu_Macros->addAction(DesignerFiles::MacroMenuCaption(entries.at(i)));
        a->setObjectName(QStringLiteral("Item_%1").arg(i));
        // The action's caption is passed on, and InsertMacro turns it back into the macro name.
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
    // The target's type decides how the name is inserted. Any other target inserts nothing and
    // leaves the document unmodified.
    if (auto *edit = qobject_cast<QLineEdit *>(m_macroTarget))
        edit->insert(name);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(m_macroTarget))
        memo->textCursor().insertText(name);
    else
        return;
    MarkModified();
}
