/*
 * Builds the common frame of the designer's property pages and the helpers they share. A page's
 * constructor calls the add helpers in turn, so each control becomes the next row of the page's
 * form layout, is owned by the page and carries an object name. The DesignerControls helpers
 * convert between controls and document values: numbers, alignment flags, page codes and memo
 * lines. They also hold the check that keeps ";" out of texts the layout file splits on.
 */
#include "UDesignerPage.h"

#include "UCfg.h"
#include "UDesigner.h"
#include "UDesignerTools.h"
#include "UFormFile.h"
#include "UPrompter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

// The form layout is created with the page as parent, which makes it the page's layout, so every
// row added later appears inside the group box.
TDesignerPage::TDesignerPage(TForm2 &window, const QString &name, const QString &caption)
    : QGroupBox(caption)
    , m_window(window)
    , m_form(new QFormLayout(this))
{
    setObjectName(name);
}

QLineEdit *TDesignerPage::addEdit(const QString &name, const QString &caption, const QString &text)
{
    auto *e = new QLineEdit(text, this);
    e->setObjectName(name);
    m_form->addRow(caption, e);
    return e;
}

QComboBox *TDesignerPage::addCombo(const QString &name, const QString &caption)
{
    auto *c = new QComboBox(this);
    c->setObjectName(name);
    m_form->addRow(caption, c);
    return c;
}

QPushButton *TDesignerPage::addButton(const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(name);
    m_form->addRow(b);
    return b;
}

QLabel *TDesignerPage::makeLabel(const QString &name, const QString &text)
{
    auto *l = new QLabel(text, this);
    l->setObjectName(name);
    return l;
}

void TDesignerPage::addGraphicNote(const QString &name)
{
    auto *note = new QLabel(QStringLiteral("Hinweis: Grafiken werden nur im Designer angezeigt, der Druck der "
                                           "Rechnungen und Einzelverbindungsnachweise gibt sie nicht aus."),
        this);
    note->setObjectName(name);
    note->setWordWrap(true);
    m_form->addRow(note);
}

namespace DesignerControls {

int Num(const QLineEdit *edit, int def)
{
    return ParseInt(edit->text()).value_or(def);
}

int AlignFlagOfItem(int item)
{
    // Any item other than 1 or 2 gives left alignment.
    return item == 1 ? FormFile::AlignCenter : item == 2 ? FormFile::AlignRight : FormFile::AlignLeft;
}

int ItemOfAlignFlags(int flags)
{
    // Right is tested first, so flags holding both right and center give item 2.
    return (flags & FormFile::AlignRight) ? 2 : (flags & FormFile::AlignCenter) ? 1 : 0;
}

void FillAlignBox(QComboBox *box)
{
    box->addItems({ QStringLiteral("Linksbündig"), QStringLiteral("Zentriert"), QStringLiteral("Rechtsbündig") });
}

void FillPageCodeBox(QComboBox *box)
{
    for (int code = FormFile::FirstPage; code <= FormFile::AllButFirst; ++code)
        box->addItem(FormFile::PageCodeCaption(code));
}

int PageCodeOf(const QComboBox *box)
{
    return box->currentIndex() + 1;
}

void ShowPageCode(QComboBox *box, int code)
{
    // Clamped to the box's items: with three items, code 0 shows the first item and code 7 shows
    // index 2.
    box->setCurrentIndex(qBound(0, code - 1, box->count() - 1));
}

QStringList MemoLines(const QPlainTextEdit *memo)
{
    return SplitTextLines(memo->toPlainText());
}

void SetSpin(QSpinBox *spin, int value)
{
    const QSignalBlocker block(spin);
    spin->setValue(value);
}

void RefuseSemicolon(QLineEdit *edit)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^;]*")), edit));
}

bool RefuseSeparator(const QStringList &lines, const QString &action)
{
    // SeparatorLine gives 0 when no line holds a ";", else the number of the line the message
    // names.
    const int line = TDesigner::SeparatorLine(lines);
    if (line == 0)
        return false;
    Prompter().Message(QStringLiteral("Der Textblock wurde nicht %1: Zeile %2 enthält ein \";\". Die Formulardatei "
                                      "trennt damit ihre Angaben, der Text würde dort abgeschnitten. Bitte ersetzen "
                                      "Sie das \";\" (etwa durch \",\").")
                           .arg(action)
                           .arg(line),
        TPrompter::Warning);
    return true;
}

} // namespace DesignerControls

QValidator::State TClampSpinBox::validate(QString &input, int &pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    // A number above the maximum counts as unfinished instead of invalid: with maximum 20, a typed
    // "25" is kept while typing goes on.
    if (state == QValidator::Invalid && ParseInt(input).value_or(0) > maximum())
        return QValidator::Intermediate;
    return state;
}

void TClampSpinBox::fixup(QString &input) const
{
    // When typing ends, a number above the maximum becomes the maximum, so "25" becomes "20"; any
    // other text goes to QSpinBox's own fixup.
    if (ParseInt(input).value_or(0) > maximum())
        input = QString::number(maximum());
    else
        QSpinBox::fixup(input);
}
