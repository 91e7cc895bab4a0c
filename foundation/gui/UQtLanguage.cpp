#include "UQtLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations(QCoreApplication *app)
{
    if (!app)
        return false;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale german(QLocale::German, QLocale::Germany);
    bool any = false;
    // qtbase holds the widgets' and dialogs' texts; the serial port's error texts reach the importer's log.
    for (const char *catalogue : { "qtbase", "qtserialport" }) {
        auto *translator = new QTranslator(app);
        if (translator->load(german, QLatin1String(catalogue), QStringLiteral("_"), dir)
            && QCoreApplication::installTranslator(translator)) {
            any = true;
        } else {
            delete translator;
        }
    }
    return any;
}
