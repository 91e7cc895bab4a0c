#pragma once

#include <QDateTime>

#include <functional>

// The moment the evaluations take as "now" (default periods, the graphical evaluation's
// periods). The system clock unless a test set its own.
QDateTime EvaluationNow();
// Replaces the clock; an empty function brings back the system clock.
void SetEvaluationClock(std::function<QDateTime()> clock);

// A caption or message in the user's language (the text itself without a translation table).
QString EvalTr(const QString &text);
