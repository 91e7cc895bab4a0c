#include "UCfg.h"
#include "UCfgStartup.h"
#include "UFirebirdEnv.h"
#include "UQtLanguage.h"
#include "UStopSignals.h"
#include "UWindowPlacement.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    InstallStopSignals({});
    QApplication app(argc, argv);
    // Other users see the command line: the password given by /P= goes from it at once.
    HideParamValue(argc, argv, QStringLiteral("P"));
    QApplication::setApplicationName(QStringLiteral("quorPBXAdmin"));
    InstallQtTranslations(&app);
    InstallWindowFitting();
    // SIGTERM and SIGINT end every event loop, the log-in dialog's included; the configurator
    // then returns through its normal end and closes its connection.
    InstallStopSignals([](int) { QApplication::exit(0); });
    const int rc = RunConfigurator(); // closes its database connection before it returns
    ShutdownFirebirdClient();
    return rc;
}
