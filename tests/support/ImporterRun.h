#pragma once

// Runs of the importer program on an ImportSite: module 1 saved with other settings, the
// program started with --once, and the day's logs it writes.

#include "../importer/ImportSite.h"

#include <QDate>
#include <QMap>

#include <array>
#include <functional>

// Saves module 1 of site anew: the base settings reading the site's import folder as settings
// changes them, and the four layouts as layout changes each of them (either may be empty).
inline bool SaveModuleSettings(const ImportSite &site, const std::function<void(TGebSatzDefault &)> &settings = {},
    const std::function<void(TSetGS &)> &layout = {})
{
    TMyDBIniFile store(site.db, QStringLiteral("hospital.ini"));
    TGebSatzDefault s;
    ImportFixtures::BaseSettings(s);
    s.FileDir = site.importDir;
    s.FileMask = QStringLiteral("*.txt");
    if (settings)
        settings(s);
    std::array<TSetGS, 4> layouts;
    for (int d = 1; d <= 4; ++d) {
        layouts[d - 1] = ImportFixtures::Layout(d);
        if (layout)
            layout(layouts[d - 1]);
    }
    return SaveImportModule(store, TGebStore::Database, QStringLiteral("1"), s,
        { &layouts[0], &layouts[1], &layouts[2], &layouts[3] }, { true, true, true, true });
}

// Puts vars over the environment a prepared process starts with.
inline void SetEnvironment(QProcess &p, const QMap<QString, QString> &vars)
{
    QProcessEnvironment env = p.processEnvironment();
    for (auto it = vars.begin(); it != vars.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
}

// Prepares p to run the importer of site with --once, vars over its environment.
inline void PrepareOnce(const ImportSite &site, QProcess &p, const QMap<QString, QString> &vars = {})
{
    site.Prepare(p, site.Arguments({ QStringLiteral("--once") }));
    SetEnvironment(p, vars);
}

// Runs the importer of site with --once, vars over its environment; false when it did not
// start or had not ended within ms.
inline bool RunOnce(const ImportSite &site, QProcess &p, int ms, const QMap<QString, QString> &vars = {})
{
    PrepareOnce(site, p, vars);
    p.start();
    return p.waitForFinished(ms);
}

// Today's log of the importer in the site's log folder whose name begins with prefix
// ("Import_Error_", "Import_Discard_").
inline QString DayLogPath(const ImportSite &site, const QString &prefix)
{
    return QDir(site.work.path())
        .filePath(QStringLiteral("Log/") + prefix + QDate::currentDate().toString("yyyyMMdd") + QStringLiteral(".LOG"));
}
