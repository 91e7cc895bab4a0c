#include "UCfgStartup.h"
#include "UFirebirdEnv.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorPBXAdmin"));
    const int rc = RunConfigurator(); // closes its database connection before it returns
    ShutdownFirebirdClient();
    return rc;
}
