#include "UAdminPages.h"

#include "UAdminPage.h"
#include "UAllgemeines.h"
#include "UCallEvaluationPage.h"
#include "UEinstUser.h"
#include "UGraphEvaluationPage.h"
#include "UPersonSearchPage.h"
#include "UStatisticsPage.h"
#include "UTrafficAnalyzerPage.h"
#include "UFibuPage.h"
#include "UNstPage.h"
#include "UTarifPage.h"
#include "UWartung.h"
#include "URechnungsauswertung.h"

// One line per page; each page's content class is created here and nowhere else.
TAdminPage *CreateAdminPage(const QString &tabSheet, QWidget *parent)
{
    // "&Verwaltung": person search (TabSheet_PINDaten)
    if (tabSheet == QLatin1String("TabSheet_PINDaten"))
        return new TPersonSearchPage(parent);

    // "Gesprächsauswertungen": call evaluation and invoice runs (TabSheet_AuswAuswertung)
    if (tabSheet == QLatin1String("TabSheet_AuswAuswertung"))
        return new TCallEvaluationPage(parent);

    // "Erstellte Rechnungen": invoice archive (TabSheet_Rechnungsauswertung)
    if (tabSheet == QLatin1String("TabSheet_Rechnungsauswertung"))
        return new TPage_Rechnungsauswertung(parent);

    // "Statistische Auswertungen": statistics scripts (TabSheet_AuswStatistik)
    if (tabSheet == QLatin1String("TabSheet_AuswStatistik"))
        return new TStatisticsPage(parent);

    // "Grafische Auswertungen": graphical evaluation (TabSheet_AuswGrafisch)
    if (tabSheet == QLatin1String("TabSheet_AuswGrafisch"))
        return new TGraphEvaluationPage(parent);

    // "Call Traffic Analyzer" (TabSheet_quorCTA)
    if (tabSheet == QLatin1String("TabSheet_quorCTA"))
        return new TTrafficAnalyzerPage(parent);

    // "Nutzer": users (TabSheet_EinstUser)
    if (tabSheet == QLatin1String("TabSheet_EinstUser"))
        return new TPage_EinstUser(parent);

    // "Nebenstellen": extensions (TabSheet_EinstNst)
    if (tabSheet == QLatin1String("TabSheet_EinstNst"))
        return new TNstPage(parent);

    // "Tarife": tariffs and special zones (TabSheet_EinstTarif)
    if (tabSheet == QLatin1String("TabSheet_EinstTarif"))
        return new TTarifPage(parent);

    // "Rechnung": invoicing and administration settings (TabSheet_Fibu)
    if (tabSheet == QLatin1String("TabSheet_Fibu"))
        return new TFibuPage(parent);

    // "Allgemeines": general settings (TabSheet_Allgemeines)
    if (tabSheet == QLatin1String("TabSheet_Allgemeines"))
        return new TPage_Allgemeines(parent);

    // "Wartung": maintenance (TabSheet_Wartung)
    if (tabSheet == QLatin1String("TabSheet_Wartung"))
        return new TPage_Wartung(parent);

    return nullptr;
}
