/*
 * A small always-on-top window lists the layouts of a semicolon-separated text and starts the
 * layout designer on one of them, or on a new layout. "Formular bearbeiten", which is also reached
 * by double-clicking an entry, opens the program folder joined with the selected name. "neues
 * Formular erstellen" opens the designer with an empty path. Both refuse while a designer canvas
 * (Form1) exists. The global Form_Formularoptionen holds the one instance: ShowFormularoptionen
 * makes it only when it is null, and both the destructor and "Schließen" set it back to null.
 */
#include "UFEditorStart.h"

#include "UCfg.h"
#include "UConfigLoader.h"
#include "UDesignerLink.h"
#include "UDesignerOpen.h"
#include "UMulLang.h"
#include "UPrompter.h"
#include "UWindowPlacement.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TForm_Formularoptionen *Form_Formularoptionen = nullptr;

namespace {
// With no language table loaded, the German text is shown unchanged.
QString Tr(const QString &text)
{
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}
} // namespace

// The window stays on top with its own title, system menu, minimize and close buttons. It has no
// maximize button.
TForm_Formularoptionen::TForm_Formularoptionen(const QString &formulare, QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_Formularoptionen"));
    setWindowTitle(QStringLiteral("Weitere Formularoptionen -> Formular Editor"));
    resize(357, 190);

    GroupBox_verfFormulare = new QGroupBox(QStringLiteral(" Verfügbare Formulare "), this);
    GroupBox_verfFormulare->setObjectName(QStringLiteral("GroupBox_verfFormulare"));
    ListBox_verfFormulare = new QListWidget(GroupBox_verfFormulare);
    ListBox_verfFormulare->setObjectName(QStringLiteral("ListBox_verfFormulare"));
    auto *groupLayout = new QVBoxLayout(GroupBox_verfFormulare);
    groupLayout->addWidget(ListBox_verfFormulare);
    Button_Formularbearbeiten = new QPushButton(QStringLiteral("Formular bearbeiten"), this);
    Button_Formularbearbeiten->setObjectName(QStringLiteral("Button_Formularbearbeiten"));
    // Stays disabled until an entry is selected, see ListBox_verfFormulareClick.
    Button_Formularbearbeiten->setEnabled(false);
    Button_NeuesFormular = new QPushButton(QStringLiteral("neues Formular erstellen"), this);
    Button_NeuesFormular->setObjectName(QStringLiteral("Button_NeuesFormular"));
    Button_CloseFormDetails = new QPushButton(QStringLiteral("Schließen"), this);
    Button_CloseFormDetails->setObjectName(QStringLiteral("Button_CloseFormDetails"));

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(Button_Formularbearbeiten);
    buttons->addWidget(Button_NeuesFormular);
    buttons->addStretch(1);
    buttons->addWidget(Button_CloseFormDetails);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(GroupBox_verfFormulare, 1);
    layout->addLayout(buttons);

    // Every part counts, the empty ones too: "evn.form;" lists an empty second entry.
    for (const QString &part : formulare.split(QLatin1Char(';')))
        ListBox_verfFormulare->addItem(part.trimmed());

    // Selection changes, not clicks, enable the edit button, so keyboard selection counts as well.
    connect(ListBox_verfFormulare, &QListWidget::itemSelectionChanged, this,
        &TForm_Formularoptionen::ListBox_verfFormulareClick);
    connect(ListBox_verfFormulare, &QListWidget::itemDoubleClicked, this,
        &TForm_Formularoptionen::Button_FormularbearbeitenClick);
    connect(Button_Formularbearbeiten, &QPushButton::clicked, this,
        &TForm_Formularoptionen::Button_FormularbearbeitenClick);
    connect(Button_NeuesFormular, &QPushButton::clicked, this, &TForm_Formularoptionen::Button_NeuesFormularClick);
    connect(
        Button_CloseFormDetails, &QPushButton::clicked, this, &TForm_Formularoptionen::Button_CloseFormDetailsClick);
}

TForm_Formularoptionen::~TForm_Formularoptionen()
{
    if (Form_Formularoptionen == this)
        Form_Formularoptionen = nullptr;
}

void TForm_Formularoptionen::ListBox_verfFormulareClick()
{
    Button_Formularbearbeiten->setEnabled(!ListBox_verfFormulare->selectedItems().isEmpty());
}

// Form1 is the open designer canvas. While it exists, only the message is shown and false is
// returned.
bool TForm_Formularoptionen::designerClosed()
{
    if (!Form1)
        return true;
    Prompter().Message(Tr(QStringLiteral("Eine Instanz des Formulareditors ist bereits geöffnet. Bitte schließen Sie "
                                         "den Formulareditor bevor Sie ihn erneut öffnen.")));
    return false;
}

void TForm_Formularoptionen::Button_FormularbearbeitenClick()
{
    const QList<QListWidgetItem *> selected = ListBox_verfFormulare->selectedItems();
    // A double-click arrives here as well; with no selection, or an open designer, nothing is
    // opened.
    if (selected.isEmpty() || !designerClosed())
        return;
    // The list holds names relative to the program folder, so ProgramDir() is assumed to end with
    // a separator.
    OpenFormDesigner(ProgramDir() + selected.first()->text());
}

void TForm_Formularoptionen::Button_NeuesFormularClick()
{
    if (designerClosed())
        OpenFormDesigner(QString());
}

void TForm_Formularoptionen::Button_CloseFormDetailsClick()
{
    // Cleared before close so that ShowFormularoptionen makes a fresh window while this one waits
    // for its deferred deletion.
    if (Form_Formularoptionen == this)
        Form_Formularoptionen = nullptr;
    close();
    deleteLater();
}

void ShowFormularoptionen(const QString &formulare)
{
    // It belongs to the main window, over which it opens.
    if (!Form_Formularoptionen) {
        // Later calls reuse the existing window: the list text passed to them is not used while
        // one exists.
        Form_Formularoptionen = new TForm_Formularoptionen(formulare, PrompterParent());
        if (QWidget *owner = PrompterParent()) {
            QRect frame = Form_Formularoptionen->frameGeometry();
            // Centered on the owner's frame only when the window is first made; after that it
            // keeps wherever the user moved it.
            frame.moveCenter(owner->frameGeometry().center());
            Form_Formularoptionen->move(frame.topLeft());
        }
    }
    Form_Formularoptionen->show();
    // Called after show, so the frame has its final size when it is fitted onto the screen.
    FitOnScreen(Form_Formularoptionen);
    Form_Formularoptionen->raise();
}
