#pragma once

#include <QGroupBox>
#include <QSpinBox>
#include <QStringList>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDesigner;
class TForm2;

// One property page of the designer's tool window: a group box in the window's shared place,
// holding its controls and what they do. A page reads and changes the document (global
// Designer) and asks the window for what the pages share: the canvas redrawn, the modified
// mark, the chosen fonts and the font popup, the insertion position, the macro popup.
class TDesignerPage : public QGroupBox
{
    Q_OBJECT
public:
    TDesignerPage(TForm2 &window, const QString &name, const QString &caption);

    // Fills the controls from the document when the page's tree node is chosen; an element's
    // page gets the element's name, a category's page an empty one.
    virtual void Fill(TDesigner &, const QString &) { }
    // Shows the font chosen for a purpose (TForm2::FontPurpose) when this page shows it.
    virtual void ShowFont(int, const QString &) { }

protected:
    QLineEdit *addEdit(const QString &name, const QString &caption, const QString &text = QString());
    QComboBox *addCombo(const QString &name, const QString &caption);
    QPushButton *addButton(const QString &name, const QString &caption);
    QLabel *makeLabel(const QString &name, const QString &text = QString());
    // The print engine reads no graphics from a layout: the user learns it where graphics are placed.
    void addGraphicNote(const QString &name);

    TForm2 &m_window;
    QFormLayout *m_form;
};

// What several pages share.
namespace DesignerControls {
constexpr int MaxColumns = 20;
// Number fields of the pages: a text that is no number gives def.
int Num(const QLineEdit *edit, int def);
// Items 0, 1, 2 stand for the alignment flags 1, 2, 4; of several flags the highest wins.
int AlignFlagOfItem(int item);
int ItemOfAlignFlags(int flags);
void FillAlignBox(QComboBox *box);
void FillPageCodeBox(QComboBox *box);
int PageCodeOf(const QComboBox *box);
void ShowPageCode(QComboBox *box, int code);
// Lines of a memo as the document holds them: a final line end adds no empty line.
QStringList MemoLines(const QPlainTextEdit *memo);
void SetSpin(QSpinBox *spin, int value);
// Texts, headers and file names end up in fields that ";" separates.
void RefuseSemicolon(QLineEdit *edit);
// Why a memo's lines were not taken (action: "eingefügt", "übernommen"): the file reads a ";"
// as the end of the text. False when no line holds one.
bool RefuseSeparator(const QStringList &lines, const QString &action);
} // namespace DesignerControls

// A spin box that takes a typed number above its maximum and cuts it to the maximum when the
// typing is finished, instead of refusing the last digit ("25" would otherwise stay "2").
class TClampSpinBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};
