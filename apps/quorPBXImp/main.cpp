// quorPBXImp: the call importer of one import module (/I=<module>).

#include "UCfg.h"
#include "UDateTime.h"
#include "UFirebirdEnv.h"
#include "UImporterService.h"
#include "UPrompter.h"
#include "UQtLanguage.h"
#include "UStopSignals.h"
#include "UWindowPlacement.h"
#include "UquorPBXImp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    NameProcessTimeZone();
    InstallStopSignals({});
    QApplication app(argc, argv);
    // Other users see the command line: the password given by /P= goes from it at once.
    HideParamValue(argc, argv, QStringLiteral("P"));
    InstallQtTranslations(&app);
    InstallWindowFitting();
    SelectFirebirdRuntime();

    int exitCode = 0;
    {
        TImporterService service(app.arguments());
        TForm_Import_quorPBX form(service);
        SetPrompterParent(&form);
        // SIGTERM and SIGINT close like "Yes" on the close question: the record under way
        // finishes (with its lock row released) and nothing more is taken in.
        InstallStopSignals([&service](int) { service.Close(); });

        QObject::connect(&service, &TImporterService::finished, &app, [&](int code) {
            exitCode = code;
            QApplication::exit(code);
        });
        form.show();
        service.Start();
        app.exec();
        SetPrompterParent(nullptr);
    } // the service closes its database connection here
    ShutdownFirebirdClient();
    return exitCode;
}
