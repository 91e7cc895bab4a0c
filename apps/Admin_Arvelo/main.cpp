#include "UAdminApplication.h"
#include "UAdminStartup.h"
#include "UFirebirdEnv.h"

int main(int argc, char *argv[])
{
    TAdminApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorPBX"));
    const int rc = RunAdministration(); // closes its database connection before it returns
    ShutdownFirebirdClient();
    return rc;
}
