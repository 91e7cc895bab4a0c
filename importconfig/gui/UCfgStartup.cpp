#include "UCfgStartup.h"

#include "MyDBIniFil.h"
#include "MyIniFil.h"
#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UDialup.h"
#include "UFirebirdEnv.h"
#include "UMandant.h"
#include "UMulLang.h"
#include "UMulLangForm.h"
#include "UPrompter.h"
#include "USqlBind.h"
#include "UquorPBXadmin.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

bool ConfiguratorLogIn(
    TUserLogin &login, const TAskLogin &ask, const std::function<QString(const QString &)> &tr, QString *language)
{
    for (;;) {
        QString name, password;
        if (!ask(&name, &password))
            return false;
        UserName = name;
        QString lang;
        if (!password.isEmpty() && login.LogIn(name, password, &lang)) {
            if (language)
                *language = lang.isEmpty() ? QStringLiteral("DEU") : lang;
            return true;
        }
        Prompter().Message(tr(QStringLiteral("Name oder Paßwort falsch.")), TPrompter::Warning);
    }
}

namespace {
// The log-in dialog "Anmeldung": name and password, OK and "Abbrechen".
bool askLogin(const TMulLang &table, const QString &language, QString *name, QString *password)
{
    QDialog dlg;
    dlg.setObjectName(QStringLiteral("Form_Mandant"));
    dlg.setWindowTitle(QStringLiteral("Anmeldung"));
    auto *form = new QFormLayout(&dlg);
    auto *editName = new QLineEdit(*name, &dlg);
    editName->setObjectName(QStringLiteral("Edit_Name"));
    auto *editPassword = new QLineEdit(&dlg);
    editPassword->setObjectName(QStringLiteral("Edit_Passwort"));
    editPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Name:"), editName);
    form->addRow(QStringLiteral("Paßwort:"), editPassword);
    auto *buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("Button_OK"));
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("Button_Cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    TranslateForm(table, &dlg, language);
    if (!name->isEmpty())
        editPassword->setFocus();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *name = editName->text();
    *password = editPassword->text();
    return true;
}

int moduleCount(const TCustomIniStore &settings)
{
    // How many import modules the installation runs; the module choice offers 1..N.
    return qBound(1, settings.ReadInteger(QStringLiteral("quorPBXAdmin"), QStringLiteral("ModuleCount"), 10), 99);
}
} // namespace

int RunConfigurator()
{
    QString moduleParam;
    GetParamValue(QStringLiteral("I"), &moduleParam);

    SelectFirebirdRuntime();
    TDataModule_Hosp_Arvelo dataModule;
    DataModule_Hosp_Arvelo = &dataModule;
    dataModule.ConnectDatabase();
    if (!dataModule.IsConnected()) {
        // Shown before the translation table is loaded: German only.
        Prompter().Message(QStringLiteral("Bitte geben Sie Datenbankfile, Username und Passwort als Parameter an: "
                                          "/D=<Dateiname> /N=<Username> /P=<Passwort>"),
            TPrompter::Error);
        DataModule_Hosp_Arvelo = nullptr;
        return 1;
    }
    if (moduleParam.isEmpty())
        moduleParam = QStringLiteral("1");

    TMyDBIniFile settings(dataModule.Database(), QStringLiteral("hospital.ini"));
    const TMulLang table(TMulLang::DefaultFileName());
    QString language = settings.ReadString(QStringLiteral("Admin"), QStringLiteral("Language"), QStringLiteral("DEU"));
    const auto tr = [&](const QString &text) { return table.Translate(text, language); };

    TUserLogin login(settings, ReadPasswordKey(ProgramDir()));
    QString lastName;
    const bool loggedIn = ConfiguratorLogIn(
        login,
        [&](QString *name, QString *password) {
            *name = lastName;
            const bool ok = askLogin(table, language, name, password);
            lastName = *name;
            return ok;
        },
        tr, &language);
    if (!loggedIn) {
        DataModule_Hosp_Arvelo = nullptr;
        return 0;
    }

    const QSqlDatabase db = dataModule.Database();
    std::unique_ptr<TSqlTransaction> transaction;
    TConfiguratorServices svc;
    svc.Settings = &settings;
    svc.OpenCfgFile = [](const QString &file) { return std::make_unique<TMyIniFile>(file); };
    svc.BeginTransaction = [&] {
        transaction = std::make_unique<TSqlTransaction>(db);
        return transaction->IsActive();
    };
    svc.CommitTransaction = [&] {
        const bool ok = transaction && transaction->Commit();
        transaction.reset();
        return ok;
    };
    svc.RollbackTransaction = [&] {
        if (transaction)
            transaction->Rollback();
        transaction.reset();
    };
    svc.Translate = tr;
    svc.Dialup.reset(CreateDialupProvider());
    svc.ModuleCount = moduleCount(settings);
    svc.UserName = UserName;
    svc.ProgramDir = ProgramDir();

    int rc = 0;
    {
        TForm_quorPBXAdmin window(std::move(svc));
        SetPrompterParent(&window);
        TranslateForm(table, &window, language);
        window.show();
        window.Start(moduleParam);
        rc = QApplication::exec();
        SetPrompterParent(nullptr);
    }
    DataModule_Hosp_Arvelo = nullptr;
    return rc;
}
