// quorPBXImp: the call importer of one import module (/I=<module>).

#include "UFirebirdEnv.h"
#include "UImporterService.h"
#include "UPrompter.h"
#include "UquorPBXImp.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalFd[2] = { -1, -1 };

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalFd[0], &c, 1);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SelectFirebirdRuntime();

    int exitCode = 0;
    {
        TImporterService service(app.arguments());
        TForm_Import_quorPBX form(service);
        SetPrompterParent(&form);
        service.showMessage = [](const QString &text) {
            if (qEnvironmentVariableIsEmpty("QUORPBX_NO_DIALOGS"))
                Prompter().Message(text, TPrompter::Warning, QStringLiteral("quorPBX Importer"));
        };
        service.askYesNo = [](const QString &text) {
            return Prompter().Question(text, TPrompter::YesNo, TPrompter::Warning, QStringLiteral("quorPBX Importer"))
                == TPrompter::AnswerYes;
        };

        // SIGTERM and SIGINT close like "Yes" on the close question: the running record finishes.
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) == 0) {
            auto *notifier = new QSocketNotifier(g_signalFd[1], QSocketNotifier::Read, &app);
            QObject::connect(notifier, &QSocketNotifier::activated, &app, [&service] {
                char c;
                [[maybe_unused]] const auto n = ::read(g_signalFd[1], &c, 1);
                service.Close();
            });
            struct sigaction sa
            {
            };
            sa.sa_handler = onSignal;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = SA_RESTART;
            sigaction(SIGTERM, &sa, nullptr);
            sigaction(SIGINT, &sa, nullptr);
        }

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
