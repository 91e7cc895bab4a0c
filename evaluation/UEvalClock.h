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

// An evaluation's database error, handled as the program handles any error it did not expect:
// a line in the daily log, and the connection test that starts the reconnecting when the
// database no longer answers.
void ReportEvaluationError(const QString &error);
