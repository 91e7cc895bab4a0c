/*
 * Holds a replaceable clock in a function-local static that EvaluationNow uses while it is
 * non-empty, and translates texts through the language table when one is loaded.
 */
#include "UEvalClock.h"

#include "UConfigLoader.h"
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
