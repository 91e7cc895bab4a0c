/*
 * Translates a window and its child widgets in place and can put the original texts back.
 * translateControl walks the widget tree depth first; before it translates a widget, it stores the
 * widget's text and tool tip, joined by kSep, in the kHelpKeywordProperty property, and
 * restoreControl splits that property to restore them. textsOf and setTexts handle a window's
 * title, a tab page's tab text and the texts of labels, buttons, group boxes and editable combos
 * in the same way. Edit controls only have their tool tip translated, since their text is user
 * input.
 */
#include "UMulLangForm.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QVariant>

namespace {
// The separator between the stored text and tool tip; restoring splits at its first occurrence.
const QChar kSep(0xFF);

bool isEditControl(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

// The tab widget showing w as one of its pages, with the page index.
QTabWidget *tabOf(QWidget *w, int *index)
{
    // A tab page's parent is the tab widget's stacked widget, whose parent is the tab widget
    // itself.
    auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    *index = tabs ? tabs->indexOf(w) : -1;
    // A widget that is not a tab page gives nullptr and an index of -1.
    return *index >= 0 ? tabs : nullptr;
}

// Text and tool tip of a widget as the translation sees them.
struct Texts
{
    bool hasText = false;
    QString text, hint;
};

Texts textsOf(QWidget *w, bool isWindow)
{
    Texts t;
    int tab = -1;
    if (isWindow) {
        t = { true, w->windowTitle(), w->toolTip() };
    } else if (QTabWidget *tabs = tabOf(w, &tab)) {
        t = { true, tabs->tabText(tab), tabs->tabToolTip(tab) };
    } else if (auto *l = qobject_cast<QLabel *>(w)) {
        t = { true, l->text(), w->toolTip() };
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        t = { true, b->text(), w->toolTip() };
    } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
        t = { true, g->title(), w->toolTip() };
    } else if (auto *c = qobject_cast<QComboBox *>(w); c && c->isEditable()) {
        t = { true, c->currentText(), w->toolTip() };
    } else {
        // Other widgets have no text to translate: only their tool tip is handled.
        t = { false, QString(), w->toolTip() };
    }
    return t;
}

void setTexts(QWidget *w, bool isWindow, const Texts &t)
{
    int tab = -1;
    if (isWindow) {
        w->setWindowTitle(t.text);
        w->setToolTip(t.hint);
        return;
    }
    if (QTabWidget *tabs = tabOf(w, &tab)) {
        tabs->setTabText(tab, t.text);
        tabs->setTabToolTip(tab, t.hint);
        return;
    }
    if (t.hasText) {
        if (auto *l = qobject_cast<QLabel *>(w))
            l->setText(t.text);
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setText(t.text);
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            g->setTitle(t.text);
        else if (auto *c = qobject_cast<QComboBox *>(w); c && c->isEditable())
            c->setEditText(t.text);
    }
    w->setToolTip(t.hint);
}

QList<QWidget *> childControls(QWidget *w)
{
    QList<QWidget *> out;
    // Direct children only, since the recursion reaches the deeper ones; child windows such as
    // dialogs are skipped and are translated on their own.
    for (QWidget *c : w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!c->isWindow())
            out.append(c);
    return out;
}

void translateControl(const TMulLang &table, QWidget *w, bool isWindow, const QString &language)
{
    if (!isWindow && isEditControl(w)) {
        if (!w->toolTip().isEmpty())
            w->setToolTip(table.Translate(w->toolTip(), language));
    } else {
        Texts t = textsOf(w, isWindow);
        // The property holds the texts as they were before this call, and RestoreForm brings back
        // exactly these.
        w->setProperty(kHelpKeywordProperty, t.text + kSep + t.hint);
        if (t.hasText)
            t.text = table.Translate(t.text, language);
        if (!t.hint.isEmpty())
            t.hint = table.Translate(t.hint, language);
        setTexts(w, isWindow, t);
    }
    for (QWidget *c : childControls(w))
        translateControl(table, c, false, language);
}

void restoreControl(QWidget *w, bool isWindow)
{
    if (isWindow || !isEditControl(w)) {
        const QVariant kept = w->property(kHelpKeywordProperty);
        const QString s = kept.toString();
        const qsizetype p = s.indexOf(kSep);
        // A widget that was never translated has no such property and is left alone.
        if (kept.isValid() && p >= 0) {
            Texts t = textsOf(w, isWindow);
            t.text = s.left(p);
            t.hint = s.mid(p + 1);
            setTexts(w, isWindow, t);
        }
    }
    for (QWidget *c : childControls(w))
        restoreControl(c, false);
}
} // namespace

void TranslateForm(const TMulLang &table, QWidget *window, const QString &language)
{
    // A null window does nothing.
    if (window)
        translateControl(table, window, true, language);
}

void RestoreForm(QWidget *window)
{
    if (window)
        restoreControl(window, true);
}
