#pragma once

#include <QString>
#include <QStringList>

// Pages of the administration window (TabSheet objectNames) in tab order: the top-level pages,
// each followed by its sub-pages.
const QStringList &AdminPageNames();
// The top-level page a sub-page belongs to; empty for a top-level page.
QString AdminParentPage(const QString &page);

// When the visibility is asked for: right after the start-up, or once the user has opened
// "&Einstellungen", whose dispatcher shows "Nutzer", "Nebenstellen" and "Tarife" by KU, KN
// and KT alone (so NK no longer hides "Nutzer" then).
enum class TPageMoment { StartUp, SettingsOpened };

// Whether the page is shown for the comma-framed rights text (UserRights); a sub-page counts
// as shown only when its top-level page is shown too.
bool IsAdminPageShown(const QString &page, const QString &rights, TPageMoment moment = TPageMoment::StartUp);
// The shown pages in tab order.
QStringList VisibleAdminPages(const QString &rights, TPageMoment moment = TPageMoment::StartUp);
