#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The parts of a Firebird statement's text as the engine's own scanner sees them: the statement's
// code, string literals ('it''s', and the alternative form q'{it's}' with any delimiter),
// quoted identifiers and comments ("--" up to a line feed or a carriage return, "/* */" not
// nested). The statistics check the text of a script with it, so a
// word that looks like code but stands in a literal (or the other way round) is judged as the
// engine will run it.
enum class TSqlPart { Code, Literal, QLiteral, Identifier, LineComment, BlockComment };

struct TSqlSpan
{
    TSqlPart part = TSqlPart::Code;
    qsizetype start = 0; // first character (the q, the quote, the "/")
    qsizetype end = 0; // after the last character
    qsizetype contentStart = 0; // the text inside the marks
    qsizetype contentEnd = 0;
    bool closed = true; // false when the text ends inside the span
};

// Every span that is not code, in the order of the text.
QList<TSqlSpan> SqlSpans(const QString &sql);

// The span a position lies in after the text before it was read (Code between spans). A
// quote that may close a literal or be the first of a doubled one counts as closing: the
// position right after it is outside the literal.
TSqlPart SqlPartBefore(const QString &sql, qsizetype pos);

// The statement with its comments blanked out, every literal turned into '' and every quoted
// identifier into the plain name X, so that the words left are the statement's own.
// unterminated (optional) tells whether the text ends inside a literal, identifier or comment.
QString SqlCodeOnly(const QString &sql, bool *unterminated = nullptr);

// The names the statement's code uses, in the order of the text: unquoted ones in upper case (as
// the engine folds them), quoted ones as written with their doubled quotes made single and the blanks at
// their end dropped, as the engine reads them.
QStringList SqlNames(const QString &sql);
