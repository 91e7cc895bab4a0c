/*
 * Builds the log-in dialog, runs the log-in loop and installs a tool-tip duration filter. RunLogin
 * makes a new TForm_Mandant for each attempt, translates it and checks the input through
 * TUserLogin::LogIn. The constructor fills in the last log-in name, and the destructor stores a
 * non-empty name, so the next dialog starts with the name typed before. F1 on any watched control
 * reaches eventFilter, which opens the help topic held in that control's HelpContext property.
 */
#include "UMandantForm.h"

#include "UCfg.h"
#include "UConfigLoader.h"
#include "UDesktopOpener.h"
#include "UMandant.h"
#include "UMulLang.h"
#include "UMulLangForm.h"
#include "UStopSignals.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

TForm_Mandant::TForm_Mandant(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_Mandant"));
    setWindowTitle(QStringLiteral("Anmeldung"));
    setModal(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Label_Name = new QLabel(QStringLiteral("Name:"), this);
    Label_Name->setObjectName(QStringLiteral("Label_Name"));
    Edit_Name = new QLineEdit(this);
    Edit_Name->setObjectName(QStringLiteral("Edit_Name"));
    Label_Passwort = new QLabel(QStringLiteral("Paßwort:"), this);
    Label_Passwort->setObjectName(QStringLiteral("Label_Passwort"));
    Edit_Passwort = new QLineEdit(this);
    Edit_Passwort->setObjectName(QStringLiteral("Edit_Passwort"));
    Edit_Passwort->setEchoMode(QLineEdit::Password);
    Label_Name->setBuddy(Edit_Name);
    Label_Passwort->setBuddy(Edit_Passwort);
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    Button_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Image1, 0, 0, 1, 2, Qt::AlignCenter);
    grid->addWidget(Label_Name, 1, 0);
    grid->addWidget(Edit_Name, 1, 1);
    grid->addWidget(Label_Passwort, 2, 0);
    grid->addWidget(Edit_Passwort, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // The password comes first: the name is usually filled in already.
    setTabOrder(Edit_Passwort, Edit_Name);
    setTabOrder(Edit_Name, Button_OK);
    setTabOrder(Button_OK, Button_Cancel);

    // Help context 1 for the window and its controls, 4 for the logo.
    for (QWidget *w : std::initializer_list<QWidget *> {
             this, Label_Name, Edit_Name, Label_Passwort, Edit_Passwort, Button_OK, Button_Cancel }) {
        w->setProperty("HelpContext", 1);
        // The dialog watches its own controls, so it sees F1 before a line edit takes the key.
        w->installEventFilter(this);
    }
    Image1->setProperty("HelpContext", 4);
    Image1->installEventFilter(this);

    Edit_Passwort->clear();
    Edit_Name->setText(ReadLastLoginName());
}

TForm_Mandant::~TForm_Mandant()
{
    // An emptied name field leaves the stored last name as it was.
    if (!Edit_Name->text().isEmpty())
        WriteLastLoginName(Edit_Name->text());
}

QString TForm_Mandant::Name() const
{
    return Edit_Name->text();
}

QString TForm_Mandant::Password() const
{
    return Edit_Passwort->text();
}

void TForm_Mandant::showEvent(QShowEvent *event)
{
    // The logo is a file of the installation; without it the dialog shows no picture.
    if (!Image1->pixmap().isNull() || Image1->property("logoTried").toBool()) {
        QDialog::showEvent(event);
        Edit_Passwort->setFocus();
        return;
    }
    // Set before loading, so a missing logo file is tried once and not again on each later show.
    Image1->setProperty("logoTried", true);
    const QPixmap logo(ProgramDir() + QStringLiteral("QUORPBXMID.bmp"));
    if (!logo.isNull())
        Image1->setPixmap(logo);
    QDialog::showEvent(event);
    // The focus goes to the password after the base class has shown the dialog.
    Edit_Passwort->setFocus();
}

bool TForm_Mandant::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1
        && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
        OpenHelpTopic(watched->property("HelpContext").toInt());
        // Returning true keeps the key from the control.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TLoginPrompter::ShowError(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QString(), text);
}

bool RunLogin(TUserLogin &login, const TMulLang *table, TLoginPrompter *prompter, QWidget *parent)
{
    // A local default lets callers pass nullptr; it lives for the whole loop.
    TLoginPrompter defaultPrompter;
    if (!prompter)
        prompter = &defaultPrompter;
    const QString wrong = QStringLiteral("Name oder Paßwort falsch.");
    // A stop signal that came while the message box was open leaves no dialog waiting.
    while (!StopRequested()) {
        // A new form for each attempt starts with an empty password, and its destructor stores the
        // name typed in it.
        TForm_Mandant form(parent);
        if (table)
            TranslateForm(*table, &form, CurrentLanguage);
        if (form.exec() != QDialog::Accepted)
            return false;
        QString language;
        // An empty password never matches, but the attempt is logged like any other failure.
        if (login.LogIn(form.Name(), form.Password(), &language)) {
            // CurrentLanguage changes only on success; failure messages use the language in force
            // before the log-in.
            CurrentLanguage = language;
            return true;
        }
        prompter->ShowError(parent, table ? table->Translate(wrong, CurrentLanguage) : wrong);
    }
    return false;
}

namespace {
// Gives every widget the long tool-tip time when its first tool tip is about to show.
class HintTimeFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            // A negative duration means the widget still uses the default, so widgets given a
            // duration of their own keep it.
            if (w->toolTipDuration() < 0)
                w->setToolTipDuration(HintHidePauseMs);
        }
        // Returning false lets the tool tip event go on to the widget.
        return false;
    }
};
} // namespace

void InstallHintTime()
{
    // The QPointer turns null if the application is destroyed, so a later application gets a new
    // filter, while repeated calls with the same one install it once.
    static QPointer<HintTimeFilter> installed;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && !installed) {
        installed = new HintTimeFilter(app);
        app->installEventFilter(installed);
    }
}
