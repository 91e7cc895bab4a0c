#include "UAdminPages.h"

#include "UAdminPage.h"
#include "UAllgemeines.h"
#include "UEinstUser.h"
#include "URechnungsauswertung.h"

// One line per page; each page's content class is created here and nowhere else.
TAdminPage *CreateAdminPage(const QString &tabSheet, QWidget *parent)
{
    // "&Verwaltung": person search (TabSheet_PINDaten)

    // "Gesprächsauswertungen": call evaluation and invoice runs (TabSheet_AuswAuswertung)

    // "Erstellte Rechnungen": invoice archive (TabSheet_Rechnungsauswertung)
    if (tabSheet == QLatin1String("TabSheet_Rechnungsauswertung"))
        return new TPage_Rechnungsauswertung(parent);

    // "Statistische Auswertungen": statistics scripts (TabSheet_AuswStatistik)

    // "Grafische Auswertungen": graphical evaluation (TabSheet_AuswGrafisch)

    // "Call Traffic Analyzer" (TabSheet_quorCTA)

    // "Nutzer": users (TabSheet_EinstUser)
    if (tabSheet == QLatin1String("TabSheet_EinstUser"))
        return new TPage_EinstUser(parent);

    // "Nebenstellen": extensions (TabSheet_EinstNst)

    // "Tarife": tariffs and special zones (TabSheet_EinstTarif)

    // "Rechnung": invoicing and administration settings (TabSheet_Fibu)

    // "Allgemeines": general settings (TabSheet_Allgemeines)
    if (tabSheet == QLatin1String("TabSheet_Allgemeines"))
        return new TPage_Allgemeines(parent);

    // "Wartung": maintenance (TabSheet_Wartung)

    return nullptr;
}
