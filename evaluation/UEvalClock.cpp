#include "UEvalClock.h"

#include "UCfg.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UMulLang.h"

namespace {
std::function<QDateTime()> &Clock()
{
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

QDateTime EvaluationNow()
{
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}

void SetEvaluationClock(std::function<QDateTime()> clock)
{
    Clock() = std::move(clock);
}

QString EvalTr(const QString &text)
{
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}

void ReportEvaluationError(const QString &error)
{
    WriteLog(NowText() + QStringLiteral(" Error :") + error);
    if (DataModule_Hosp_Arvelo && !DataModule_Hosp_Arvelo->CheckConnection(true))
        DatabaseLost = true;
}
