#include "UAdminApplication.h"
#include "UAdminStartup.h"
#include "UCfg.h"
#include "UDateTime.h"
#include "UFirebirdEnv.h"
#include "UQtLanguage.h"
#include "UStopSignals.h"
#include "UWindowPlacement.h"

int main(int argc, char *argv[])
{
    // Evaluations, statistics and invoice runs convert many stored times to local time.
    NameProcessTimeZone();
    TAdminApplication app(argc, argv);
    // Other users see the command line: the password given by /P= goes from it at once.
    HideParamValue(argc, argv, QStringLiteral("P"));
    QApplication::setApplicationName(QStringLiteral("quorPBX"));
    InstallQtTranslations(&app);
    InstallWindowFitting();
    // SIGTERM and SIGINT end every event loop, the log-in dialog's included, whatever
    // [Admin] MayClose says; the window then closes as it does on its own close.
    InstallStopSignals([](int) { QApplication::exit(0); });
    const int rc = RunAdministration(); // closes its database connection before it returns
    ShutdownFirebirdClient();
    return rc;
}
