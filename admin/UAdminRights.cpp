/*
 * Decides which pages of the administration window a user sees from the rights text.
 * AdminPageNames fixes the tab order, and AdminParentPage derives each sub-page's parent from its
 * position in that list. IsAdminPageShown applies ownRule first to the parent and then to the
 * page, and VisibleAdminPages filters the list in order. The moment changes only the rule for the
 * user page.
 */
#include "UAdminRights.h"

#include "UMandant.h"

namespace {
const QString Verwaltung = QStringLiteral("TabSheet_PINDaten");
const QString Auswert = QStringLiteral("TabSheet_Auswert");
const QString Config = QStringLiteral("TabSheet_Config");

// The rule of one page, ignoring its parent.
bool ownRule(const QString &page, const QString &r, TPageMoment moment)
{
    // VS hides the top-level pages Auswert and Config, and so all their sub-pages; NK hides the
    // invoice pages, Allgemeines and, at start-up, the user page.
    const bool vs = HasRight(r, QStringLiteral("VS"));
    const bool nk = HasRight(r, QStringLiteral("NK"));
    if (page == Auswert)
        return !vs;
    // The archive holds the same invoices and itemised lists, dialled numbers included.
    if (page == QLatin1String("TabSheet_AuswAuswertung") || page == QLatin1String("TabSheet_Rechnungsauswertung"))
        return !nk && !HasRight(r, QStringLiteral("NG"));
    if (page == QLatin1String("TabSheet_AuswStatistik"))
        return HasRightPrefix(r, QStringLiteral("S"));
    if (page == Config)
        return HasRightPrefix(r, QStringLiteral("K")) && !HasRight(r, QStringLiteral("NE")) && !vs;
    if (page == QLatin1String("TabSheet_EinstUser")) {
        const bool ku = HasRight(r, QStringLiteral("KU"));
        // Once settings are opened only KU counts; at start-up NK or VS also hide it. E.g. rights
        // with KU and NK: hidden at StartUp, shown at SettingsOpened, provided Config itself is
        // shown.
        return moment == TPageMoment::SettingsOpened ? ku : ku && !nk && !vs;
    }
    if (page == QLatin1String("TabSheet_EinstNst"))
        return HasRight(r, QStringLiteral("KN"));
    if (page == QLatin1String("TabSheet_EinstTarif"))
        return HasRight(r, QStringLiteral("KT"));
    if (page == QLatin1String("TabSheet_Allgemeines"))
        return !nk;
    if (page == QLatin1String("TabSheet_Wartung"))
        return HasRightPrefix(r, QStringLiteral("WS"));
    // "&Verwaltung", "Grafische Auswertungen", "Call Traffic Analyzer", "Rechnung".
    return true;
}
} // namespace

const QStringList &AdminPageNames()
{
    static const QStringList names { Verwaltung, Auswert, QStringLiteral("TabSheet_AuswAuswertung"),
        QStringLiteral("TabSheet_Rechnungsauswertung"), QStringLiteral("TabSheet_AuswStatistik"),
        QStringLiteral("TabSheet_AuswGrafisch"), QStringLiteral("TabSheet_quorCTA"), Config,
        QStringLiteral("TabSheet_EinstUser"), QStringLiteral("TabSheet_EinstNst"),
        QStringLiteral("TabSheet_EinstTarif"), QStringLiteral("TabSheet_Fibu"), QStringLiteral("TabSheet_Allgemeines"),
        QStringLiteral("TabSheet_Wartung") };
    return names;
}

QString AdminParentPage(const QString &page)
{
    const int i = AdminPageNames().indexOf(page);
    if (i < 0 || page == Verwaltung || page == Auswert || page == Config)
        return QString();
    // Position decides the parent: listed sub-pages before Config belong to Auswert, those after
    // it to Config. E.g. TabSheet_EinstTarif comes after Config, so its parent is Config.
    // Inserting a page into the list therefore also chooses its parent.
    return i < AdminPageNames().indexOf(Config) ? Auswert : Config;
}

bool IsAdminPageShown(const QString &page, const QString &rights, TPageMoment moment)
{
    // Unknown names are never shown, although ownRule would return true for them.
    if (!AdminPageNames().contains(page))
        return false;
    const QString parent = AdminParentPage(page);
    // A sub-page is hidden whenever its parent's rule fails, whatever its own rights.
    if (!parent.isEmpty() && !ownRule(parent, rights, moment))
        return false;
    return ownRule(page, rights, moment);
}

QStringList VisibleAdminPages(const QString &rights, TPageMoment moment)
{
    QStringList shown;
    for (const QString &page : AdminPageNames()) {
        if (IsAdminPageShown(page, rights, moment))
            shown << page;
    }
    return shown;
}
