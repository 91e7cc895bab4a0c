#include "UEvalClock.h"
#include "UPrompter.h"
#include "UStatChart.h"

// Stands in until the chart window of the statistics results is part of the program.
void ShowStatisticsChart(TStatisticsRun &, int, const QString &, QWidget *)
{
    Prompter().Message(EvalTr(QStringLiteral("Die Diagrammanzeige ist noch nicht verfügbar.")));
}
