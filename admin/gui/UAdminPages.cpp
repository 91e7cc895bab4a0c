#include "UAdminPages.h"

#include "UAdminPage.h"
#include "UPersonSearchPage.h"

// One line per page; each page's content class is created here and nowhere else.
TAdminPage *CreateAdminPage(const QString &tabSheet, QWidget *parent)
{
    Q_UNUSED(parent);

    // "&Verwaltung": person search (TabSheet_PINDaten)
    if (tabSheet == QLatin1String("TabSheet_PINDaten"))
        return new TPersonSearchPage(parent);

    // "Gesprächsauswertungen": call evaluation and invoice runs (TabSheet_AuswAuswertung)

    // "Erstellte Rechnungen": invoice archive (TabSheet_Rechnungsauswertung)

    // "Statistische Auswertungen": statistics scripts (TabSheet_AuswStatistik)

    // "Grafische Auswertungen": graphical evaluation (TabSheet_AuswGrafisch)

    // "Call Traffic Analyzer" (TabSheet_quorCTA)

    // "Nutzer": users (TabSheet_EinstUser)

    // "Nebenstellen": extensions (TabSheet_EinstNst)

    // "Tarife": tariffs and special zones (TabSheet_EinstTarif)

    // "Rechnung": invoicing and administration settings (TabSheet_Fibu)

    // "Allgemeines": general settings (TabSheet_Allgemeines)

    // "Wartung": maintenance (TabSheet_Wartung)

    return nullptr;
}
