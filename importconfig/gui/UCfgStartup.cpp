#include "UCfgStartup.h"

#include "MyDBIniFil.h"
#include "MyIniFil.h"
#include "UCfg.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UDialup.h"
#include "UFirebirdEnv.h"
#include "UGebuehr.h"
#include "UMandant.h"
#include "UMulLang.h"
#include "UMulLangForm.h"
#include "UPrompter.h"
#include "UStopSignals.h"
#include "UWindowPlacement.h"
#include "UquorPBXadmin.h"

#include <QApplication>

void TCfgLoginPrompter::ShowError(QWidget *, const QString &text)
{
    Prompter().Message(text, TPrompter::Warning);
}

namespace {
// The window's size and place as the user left it, beside the connection values of the user.
const QString WindowPlacementKey = QStringLiteral("quorPBXAdmin/Fenster");

int moduleCount(const TCustomIniStore &settings)
{
    // How many import modules the installation runs; the module choice offers 1..N.
    return qBound(1, settings.ReadInteger(QStringLiteral("quorPBXAdmin"), QStringLiteral("ModuleCount"), 10), 99);
}

QString translate(const QString &text)
{
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}

// Releases the configuration and forgets the database module however the program ends.
struct ProgramScope
{
    ~ProgramScope()
    {
        FreeConfig();
        DataModule_Hosp_Arvelo = nullptr;
    }
};
} // namespace

void ShowConfiguratorWindow(TForm_quorPBXAdmin &window)
{
    // The room the pages need, as far as the screen has it, unless the user chose a size before.
    window.resize(window.sizeHint());
    RestoreWindowPlacement(&window, WindowPlacementKey);
    window.show();
    FitOnScreen(&window);
}

void KeepConfiguratorPlacement(const TForm_quorPBXAdmin &window)
{
    SaveWindowPlacement(&window, WindowPlacementKey);
}

int RunConfigurator()
{
    QString moduleParam;
    GetParamValue(QStringLiteral("I"), &moduleParam);
    // Without the switch the configurator edits module 1; a switch the importer would refuse is
    // refused here too, rather than editing another module than the importer of that switch reads.
    if (!moduleParam.isEmpty()) {
        QString error;
        moduleParam = ModuleNumberOf(moduleParam, &error);
        if (moduleParam.isEmpty()) {
            Prompter().Message(error, TPrompter::Error);
            return 1;
        }
    }

    SelectFirebirdRuntime();
    TDataModule_Hosp_Arvelo dataModule;
    DataModule_Hosp_Arvelo = &dataModule;
    const ProgramScope scope;
    dataModule.ConnectDatabase();
    if (!dataModule.IsConnected()) {
        // Shown before the translation table is loaded: German only.
        Prompter().Message(QStringLiteral("Bitte geben Sie Datenbankfile, Username und Passwort als Parameter an: "
                                          "/D=<Dateiname> /N=<Username> /P=<Passwort>"),
            TPrompter::Error);
        return 1;
    }
    if (moduleParam.isEmpty())
        moduleParam = QStringLiteral("1");

    const QSqlDatabase db = dataModule.Database();
    LoadConfig(db, InstallHintTime);

    TUserLogin login(*MainSettings, PasswordKey);
    TCfgLoginPrompter loginPrompter;
    // A stop signal during the log-in ends the program like a cancelled log-in.
    if (!RunLogin(login, LanguageTable, &loginPrompter) || StopRequested())
        return 0;

    TConfiguratorServices svc;
    svc.Settings = MainSettings;
    svc.OpenCfgFile = [](const QString &file) { return std::make_unique<TMyIniFile>(file); };
    TMyDBIniFile *settingsTable = MainSettings;
    svc.InOneTransaction = [db, settingsTable](const std::function<bool()> &save, QString *why) {
        return SaveInOneTransactionRetrying(
            db, save, [settingsTable] { return settingsTable ? settingsTable->LastError() : QString(); }, why);
    };
    svc.DatabaseAnswers = [&dataModule](QString *why) { return dataModule.CheckConnection(false, nullptr, why); };
    svc.Reconnect = [&dataModule] { return dataModule.CheckConnection(true); };
    svc.Translate = translate;
    svc.Dialup.reset(CreateDialupProvider());
    svc.ModuleCount = moduleCount(*MainSettings);
    svc.UserName = UserName;
    svc.ProgramDir = ProgramDir();

    TForm_quorPBXAdmin window(std::move(svc));
    SetPrompterParent(&window);
    TranslateForm(*LanguageTable, &window, CurrentLanguage);
    ShowConfiguratorWindow(window);
    window.Start(moduleParam);
    const int rc = QApplication::exec();
    KeepConfiguratorPlacement(window);
    SetPrompterParent(nullptr);
    return rc;
}
