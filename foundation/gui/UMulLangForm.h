#pragma once

#include "UMulLang.h"

class QWidget;

// Translates a window in place: its title and tool tip, then every child widget depth first
// in child order (labels and buttons their text, group boxes their title, tab pages their
// tab text and tab tool tip, editable combo boxes their edit text, all others only their
// tool tip). Text-entry widgets (line and text edits, spin and date edits) keep their
// content; only a non-empty tool tip is translated. Child windows are left alone.
// Before translating, each widget keeps its text + QChar(255) + tool tip in the property
// "HelpKeyword", which RestoreForm puts back.
void TranslateForm(const TMulLang &table, QWidget *window, const QString &language);
// Puts back the kept texts; widgets that were never translated stay as they are.
void RestoreForm(QWidget *window);

// Name of the dynamic property holding the untranslated text and tool tip.
inline constexpr char kHelpKeywordProperty[] = "HelpKeyword";
