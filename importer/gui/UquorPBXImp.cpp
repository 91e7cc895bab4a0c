/*
 * Builds the importer's window in code: a read-only log, a progress bar in the status bar, and a
 * context menu that hides or shows the log. The constructor wires the service's signals to these
 * widgets and gives the service its message and yes/no callbacks. An event filter turns a
 * double-click in the log into an immediate timer run and Ctrl+F into an ACK sent by hand. Closing
 * the window goes through the service's close query, and the window closes only once the service
 * reports itself closed.
 */
#include "UquorPBXImp.h"

#include "UComCfg.h"
#include "UConfigLoader.h"
#include "UImporterService.h"
#include "UMulLangForm.h"
#include "UPrompter.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>

TForm_Import_quorPBX::TForm_Import_quorPBX(TImporterService &service, QWidget *parent)
    : QMainWindow(parent)
    , m_service(service)
{
    setObjectName(QStringLiteral("Form_Import_quorPBX"));
    setWindowTitle(QStringLiteral("quorPBX Importer"));
    resize(640, 400);
    aMemo = new QPlainTextEdit(this);
    aMemo->setObjectName(QStringLiteral("aMemo"));
    aMemo->setReadOnly(true);
    // The editor drops its oldest lines once MaxLogLines are reached.
    aMemo->setMaximumBlockCount(MaxLogLines);
    aMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both filters are needed: double-clicks arrive at the viewport, key presses at the editor
    // itself.
    aMemo->installEventFilter(this);
    aMemo->viewport()->installEventFilter(this);
    setCentralWidget(aMemo);

    Gauge_Asciiimport = new QProgressBar(this);
    Gauge_Asciiimport->setObjectName(QStringLiteral("Gauge_Asciiimport"));
    Gauge_Asciiimport->setVisible(false);
    statusBar()->addPermanentWidget(Gauge_Asciiimport, 1);

    PopupMenu_MemoAus = new QMenu(this);
    PopupMenu_MemoAus->setObjectName(QStringLiteral("PopupMenu_MemoAus"));
    Ansichtanausschalten1 = PopupMenu_MemoAus->addAction(QStringLiteral("Importansicht"));
    Ansichtanausschalten1->setObjectName(QStringLiteral("Ansichtanausschalten1"));
    Ansichtanausschalten1->setCheckable(true);
    Ansichtanausschalten1->setChecked(true);
    connect(Ansichtanausschalten1, &QAction::triggered, this, &TForm_Import_quorPBX::Ansichtanausschalten1Click);
    connect(aMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu_MemoAus->popup(aMemo->mapToGlobal(p)); });
    // The log can be hidden; the menu then stays reachable from the window itself.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu_MemoAus->popup(mapToGlobal(p)); });

    // Start-up failures and the close question are the only message boxes of the importer.
    m_service.showMessage = [](const QString &text) {
        // A non-empty QUORPBX_NO_DIALOGS suppresses the box; nothing is shown then.
        if (qEnvironmentVariableIsEmpty("QUORPBX_NO_DIALOGS"))
            Prompter().Message(text, TPrompter::Warning, QStringLiteral("quorPBX Importer"));
    };
    m_service.askYesNo = [](const QString &text) {
        // Only an explicit Yes counts as true; any other answer is No.
        return Prompter().Question(text, TPrompter::YesNo, TPrompter::Warning, QStringLiteral("quorPBX Importer"))
            == TPrompter::AnswerYes;
    };

    connect(&m_service, &TImporterService::logLine, this, &TForm_Import_quorPBX::AddLogLine);
    connect(&m_service, &TImporterService::captionChanged, this, &QWidget::setWindowTitle);
    connect(&m_service, &TImporterService::configLoaded, this, &TForm_Import_quorPBX::ConfigLoaded);
    connect(&m_service, &TImporterService::logVisible, this, &TForm_Import_quorPBX::SetLogVisible);
    connect(&m_service, &TImporterService::gaugeChanged, this, [this](int value, int maximum, bool visible) {
        // The maximum is at least 1 and the value is clamped to it: (5, 0) shows maximum 1 and
        // value 1.
        Gauge_Asciiimport->setMaximum(qMax(1, maximum));
        Gauge_Asciiimport->setValue(qMin(value, qMax(1, maximum)));
        Gauge_Asciiimport->setVisible(visible);
    });
    // close() goes through closeEvent, so the service's close query still decides.
    connect(&m_service, &TImporterService::finished, this, [this] { close(); });
}

void TForm_Import_quorPBX::AddLogLine(const QString &text)
{
    aMemo->appendPlainText(CharsToControlNames(text));
}

void TForm_Import_quorPBX::ConfigLoaded()
{
    // Without a language table the window keeps its built-in texts.
    if (LanguageTable)
        TranslateForm(*LanguageTable, this, CurrentLanguage);
    aMemo->clear();
    // The check mark is set from the log's real state, not assumed to be on.
    Ansichtanausschalten1->setChecked(LogShown());
}

bool TForm_Import_quorPBX::LogShown() const
{
    // Whether the log is switched on, also while the window itself is not on screen.
    return !aMemo->isHidden();
}

void TForm_Import_quorPBX::SetLogVisible(bool visible)
{
    aMemo->setVisible(visible);
    Ansichtanausschalten1->setChecked(visible);
}

void TForm_Import_quorPBX::Ansichtanausschalten1Click()
{
    SetLogVisible(!LogShown());
}

bool TForm_Import_quorPBX::eventFilter(QObject *watched, QEvent *event)
{
    // The event is consumed, so the editor does not also act on the double-click.
    if (event->type() == QEvent::MouseButtonDblClick && (watched == aMemo || watched == aMemo->viewport())) {
        m_service.RunTimerNow();
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == aMemo) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers must be exactly Control, so Ctrl+Shift+F does not send an ACK.
        if (key->key() == Qt::Key_F && key->modifiers() == Qt::ControlModifier) {
            m_service.OperatorSendAck();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm_Import_quorPBX::closeEvent(QCloseEvent *event)
{
    // CloseQuery may ask the operator or start a drain, so IsClosed is checked again afterwards
    // instead of trusting the first answer.
    if (!m_service.IsClosed())
        m_service.CloseQuery();
    if (m_service.IsClosed())
        event->accept();
    else
        event->ignore(); // No, or a drain still finishing its record: the service closes the window later.
}
