/*
 * Builds the statistics-script editor dialog: the name, description and rights edits, five input
 * rows, a group choice, two flags, and the SQL and header memos. The memos are filled from
 * SqlLines and HeaderLines on every show, while LoadScript and ClearScriptForm set the other
 * entries, so callers fill the lists before the dialog is shown. Any change in an input row
 * rebuilds the two right-click placeholder menus, whose actions insert " @token@ " at the caret of
 * their memo. On OK the widget state is gathered into one entries record and checked by
 * ValidateScriptEntries. When no message comes back, the record is turned into a script and
 * written to Store, and the dialog closes only after that write succeeds.
 */
#include "UCScript.h"

#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UEvalClock.h"
#include "UMandant.h"
#include "UPrompter.h"
#include "USqlBind.h"
#include "UStatScript.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {
// Creates an edit and its caption label, with the label in column 0 and the edit in column 1 of
// the given grid row. The label is the edit's buddy, so its mnemonic moves the focus to the edit,
// and both widgets are parented to parent.
QLineEdit *LabeledEdit(QWidget *parent, QGridLayout *grid, int row, const char *name, const char *caption)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    auto *l = new QLabel(EvalTr(QString::fromUtf8(caption)), parent);
    l->setBuddy(e);
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    return e;
}

// Gives a memo that never wraps, so each script line stays one visual line, with both scroll bars
// always shown. The custom context menu policy lets the constructor's customContextMenuRequested
// handlers pop up the placeholder menus in place of the standard edit menu.
QPlainTextEdit *Memo(QWidget *parent, const char *name)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setContextMenuPolicy(Qt::CustomContextMenu);
    return m;
}

// A memo's text with the CR LF line ends of the stored form.
QString MemoText(const QPlainTextEdit *m)
{
    QString s = m->toPlainText();
    // toPlainText gives LF line ends and each one becomes CR LF, so "a\nb" turns into "a\r\nb".
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s;
}

// Puts a newline after each line, so {"select", "from t"} gives "select\nfrom t\n" and an empty
// list gives an empty text.
QString LinesText(const QStringList &lines)
{
    QString s;
    for (const QString &l : lines)
        s += l + QLatin1Char('\n');
    return s;
}
} // namespace

TForm_CreateScript::TForm_CreateScript(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_CreateScript"));
    setWindowTitle(EvalTr(QStringLiteral("Script Erstellung")));
    resize(798, 575);
    // The script is written to the statistics settings unless a caller sets Store to another store
    // before OK.
    Store = StatisticsSettings;

    auto *top = new QGridLayout;
    m_name = LabeledEdit(this, top, 0, "LabeledEdit_ScriptBezeichnung", "Bezeichnung des Scriptes");
    m_long = LabeledEdit(this, top, 1, "LabeledEdit_Long", "Beschreibung des Scriptes");
    m_rights = LabeledEdit(this, top, 2, "LabeledEdit_Rechte", "Rechte");

    auto *inputs = new QGridLayout;
    inputs->addWidget(new QLabel(EvalTr(QStringLiteral("Eingabefelder")), this), 0, 0);
    inputs->addWidget(new QLabel(EvalTr(QStringLiteral("Beschreibung")), this), 0, 1);
    inputs->addWidget(new QLabel(EvalTr(QStringLiteral("Makro oder Werte")), this), 0, 2);
    const QStringList macros = ScriptDateMacroNames();
    // Builds five input rows, and only rows 1 and 2 offer a date picker besides the plain edit.
    // The empty first item marks the row as unused, and the macro combo is editable so a value can
    // be typed in place of a listed macro.
    for (int n = 0; n < 5; ++n) {
        const QString row = QString::number(n + 1);
        m_controls[n] = new QComboBox(this);
        m_controls[n]->setObjectName(QStringLiteral("ComboBox") + row);
        m_controls[n]->addItem(QString());
        m_controls[n]->addItem(QStringLiteral("Edit_Script") + row);
        if (n < 2)
            m_controls[n]->addItem(QStringLiteral("DateTimePicker_Script") + row);
        m_captions[n] = new QLineEdit(this);
        m_captions[n]->setObjectName(QStringLiteral("Edit") + row);
        m_defaults[n] = new QComboBox(this);
        m_defaults[n]->setObjectName(QStringLiteral("ComboBox_Makro") + row);
        m_defaults[n]->setEditable(true);
        m_defaults[n]->addItems(macros);
        m_defaults[n]->setCurrentIndex(-1);
        inputs->addWidget(m_controls[n], n + 1, 0);
        inputs->addWidget(m_captions[n], n + 1, 1);
        inputs->addWidget(m_defaults[n], n + 1, 2);
        // Any change in a row's control, caption or macro rebuilds the placeholder menus, so the
        // menu entries always carry the current captions.
        connect(m_controls[n], &QComboBox::currentTextChanged, this, &TForm_CreateScript::ComboBox1Change);
        connect(m_captions[n], &QLineEdit::textChanged, this, &TForm_CreateScript::ComboBox1Change);
        connect(m_defaults[n], &QComboBox::currentTextChanged, this, &TForm_CreateScript::ComboBox1Change);
    }

    m_groupBox = new QGroupBox(EvalTr(QStringLiteral("Gruppe")), this);
    m_groupBox->setObjectName(QStringLiteral("RadioGroup_Groups"));
    m_groupLayout = new QVBoxLayout(m_groupBox);
    m_groups = new QButtonGroup(this);
    m_newGroup = new QLineEdit(this);
    m_newGroup->setObjectName(QStringLiteral("Edit_GruppeNeu"));
    // A click in this edit checks the new group's radio button; see eventFilter.
    m_newGroup->installEventFilter(this);
    // Creates radio button 0 and the row that holds m_newGroup before any group list is known.
    SetGroups({});

    m_chart = new QCheckBox(EvalTr(QStringLiteral("Diagramm")), this);
    m_chart->setObjectName(QStringLiteral("CheckBox_Diagramm"));
    m_chart->setToolTip(EvalTr(QStringLiteral("Kann diese Abfrage als Diagramm angezeigt werden?")));
    m_printHeader = new QCheckBox(EvalTr(QStringLiteral("Kopffeld drucken")), this);
    m_printHeader->setObjectName(QStringLiteral("CheckBox_PrintHeader"));

    m_sql = Memo(this, "Memo_SQL");
    // The filter gives the SQL memo its own Ctrl+A handling.
    m_sql->installEventFilter(this);
    m_header = Memo(this, "Memo_Kopffeld");
    m_sqlMenu = new QMenu(this);
    m_sqlMenu->setObjectName(QStringLiteral("PopupMenu_Makro"));
    m_headerMenu = new QMenu(this);
    m_headerMenu->setObjectName(QStringLiteral("PopupMenu_MakroHeader"));
    // The popup position arrives relative to the memo and is mapped to the screen here.
    connect(m_sql, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &p) { m_sqlMenu->popup(m_sql->mapToGlobal(p)); });
    connect(m_header, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &p) { m_headerMenu->popup(m_header->mapToGlobal(p)); });
    // The SQL memo takes scripts of any length: each line is stored as a key of its own.

    m_dbName = new QLabel(EvalTr(QStringLiteral("Datenbank Name")), this);
    m_dbName->setObjectName(QStringLiteral("Label_DBName"));
    m_okButton = new QPushButton(EvalTr(QStringLiteral("Übernehmen")), this);
    m_okButton->setObjectName(QStringLiteral("Button_OK"));
    m_okButton->setToolTip(
        EvalTr(QStringLiteral("Script in Statistik.ini übernehmen, altes SCript wird überschrieben")));
    m_abort = new QPushButton(EvalTr(QStringLiteral("Abbrechen")), this);
    m_abort->setObjectName(QStringLiteral("Button_Abort"));
    m_abort->setToolTip(EvalTr(QStringLiteral("Abbruch - keine Änderungen werden gespeichert")));
    connect(m_okButton, &QPushButton::clicked, this, &TForm_CreateScript::Button_OKClick);
    connect(m_abort, &QPushButton::clicked, this, &QDialog::reject);

    auto *middle = new QHBoxLayout;
    middle->addLayout(inputs, 3);
    auto *groupCol = new QVBoxLayout;
    groupCol->addWidget(m_groupBox);
    groupCol->addWidget(m_chart);
    groupCol->addWidget(m_printHeader);
    groupCol->addStretch();
    middle->addLayout(groupCol, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_dbName);
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_abort);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle);
    layout->addWidget(new QLabel(EvalTr(QStringLiteral("SQL-Script Text")), this));
    layout->addWidget(m_sql, 3);
    layout->addWidget(new QLabel(EvalTr(QStringLiteral("Kopffeld")), this));
    layout->addWidget(m_header, 1);
    layout->addLayout(buttons);
}

void TForm_CreateScript::ClearScriptForm()
{
    // Index 0 is the empty item, so every row reads as unused. The macro combo gets no selection
    // and an empty edit text.
    for (int n = 0; n < 5; ++n) {
        m_controls[n]->setCurrentIndex(0);
        m_captions[n]->clear();
        m_defaults[n]->setCurrentIndex(-1);
        m_defaults[n]->setEditText(QString());
    }
    m_newGroup->clear();
    m_name->clear();
    m_long->clear();
    m_chart->setChecked(false);
    m_printHeader->setChecked(false);
    // Only the new group's button is left, with nothing checked, so GroupIndex reports 0.
    SetGroups({});
    m_sql->clear();
    m_header->clear();
    // The memos are filled from these lists on the next show, so clearing the lists empties the
    // memos then.
    SqlLines.clear();
    HeaderLines.clear();
}

void TForm_CreateScript::LoadScript(const TStatisticsScript &script)
{
    HeaderLines = script.Headers;
    m_printHeader->setChecked(script.PrintHeader);
    SqlLines = script.Sql;
    // Each used input is a ';'-separated record: token 0 names the control, token 2 is the caption
    // and token 3 the macro or value. Rows with an empty input are skipped and keep what they
    // show, so ClearScriptForm must run first.
    for (int n = 0; n < 5; ++n) {
        if (script.Input[n].isEmpty())
            continue;
        m_captions[n]->setText(GetToken(script.Input[n], 2, QStringLiteral(";")));
        m_defaults[n]->setEditText(GetToken(script.Input[n], 3, QStringLiteral(";")));
        const QString control = GetToken(script.Input[n], 0, QStringLiteral(";"));
        // The control is matched by prefix: the first item that starts with token 0 is chosen, so
        // "Edit_Script1" selects item 1. An empty token matches the empty item 0, and a token that
        // matches no item leaves the row's choice as it was.
        for (int i = 0; i < m_controls[n]->count(); ++i) {
            if (m_controls[n]->itemText(i).startsWith(control)) {
                m_controls[n]->setCurrentIndex(i);
                break;
            }
        }
    }
    m_name->setText(script.Name);
    m_long->setText(script.Long);
    m_rights->setText(script.Rights);
    m_chart->setChecked(script.Chart);
}

void TForm_CreateScript::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs after the base show, so the memos are refilled from the line lists each time the dialog
    // appears, replacing whatever the memos held.
    FormShow();
}

void TForm_CreateScript::FormShow()
{
    m_sql->setPlainText(LinesText(SqlLines));
    m_header->setPlainText(LinesText(HeaderLines));
}

void TForm_CreateScript::SetGroups(const QStringList &groups)
{
    // Removes and deletes every button, button 0 included. Deleting a widget also takes it out of
    // the layout, so the old group rows disappear.
    for (QAbstractButton *b : m_groups->buttons()) {
        m_groups->removeButton(b);
        delete b;
    }
    // m_newGroup is created with the dialog as its parent and moves into the group box once, on
    // the first call.
    if (m_newGroup->parentWidget() != m_groupBox) {
        m_newGroup->setParent(m_groupBox);
    }
    auto *first = new QHBoxLayout;
    auto *item0 = new QRadioButton(QString(), m_groupBox);
    m_groups->addButton(item0, 0);
    // The row of item 0 holds the edit of a new group's name; it is laid out once.
    if (m_groupLayout->count() == 0) {
        first->addWidget(item0);
        first->addWidget(m_newGroup, 1);
        m_groupLayout->addLayout(first);
    } else {
        // Later calls reuse the existing first row and put the new button 0 in front of the edit
        // again, so the spare layout is deleted unused.
        delete first;
        auto *row = static_cast<QHBoxLayout *>(m_groupLayout->itemAt(0)->layout());
        row->insertWidget(0, item0);
    }
    // Group i gets id i + 1. For {"A", "B"} the ids are 0 for a new group, 1 for "A" and 2 for
    // "B", and GroupIndex and the button lookups in ValidateScript and Button_OKClick rely on this
    // numbering.
    for (int i = 0; i < groups.size(); ++i) {
        auto *b = new QRadioButton(groups.at(i), m_groupBox);
        m_groups->addButton(b, i + 1);
        m_groupLayout->addWidget(b);
    }
    // As high as its rows need: the new group's edit and every group show whole.
    m_groupLayout->invalidate();
    // The layout is invalidated first so that the size hint counts the buttons just added.
    m_groupBox->setFixedHeight(m_groupBox->minimumSizeHint().height());
}

void TForm_CreateScript::SelectGroup(const QString &group)
{
    // Only ids above 0 are compared, so button 0 never matches. An unknown or empty name falls
    // back to the new-group button.
    for (QAbstractButton *b : m_groups->buttons()) {
        if (m_groups->id(b) > 0 && b->text() == group) {
            b->setChecked(true);
            return;
        }
    }
    m_groups->button(0)->setChecked(true);
}

int TForm_CreateScript::GroupIndex() const
{
    // checkedId is -1 while no button is checked, and that case counts as the new group, 0.
    return m_groups->checkedId() < 0 ? 0 : m_groups->checkedId();
}

void TForm_CreateScript::ComboBox1Change()
{
    // Both menus are rebuilt from scratch; clearing them deletes the actions they own, together
    // with those actions' connections.
    m_sqlMenu->clear();
    m_headerMenu->clear();
    for (int n = 0; n < 5; ++n) {
        // Rows without a chosen control get no menu entry.
        if (m_controls[n]->currentText().isEmpty())
            continue;
        const QString row = QString::number(n + 1);
        // For row 2 with caption "Datum" the entry reads "Edit_Script2\t(Datum)", and the tab puts
        // the caption in the menu's shortcut column. The object name carries one extra leading
        // character that insertMacro drops again.
        const QString caption
            = QStringLiteral("Edit_Script") + row + QStringLiteral("\t(") + m_captions[n]->text() + QLatin1Char(')');
        const QString name = QStringLiteral("XEdit_Script") + row;
        QAction *a = m_sqlMenu->addAction(caption);
        a->setObjectName(name);
        // name is captured by value because the lambda runs long after this loop has ended.
        connect(a, &QAction::triggered, this, [this, name] { InsertSqlMacro(name); });
        QAction *h = m_headerMenu->addAction(caption);
        h->setObjectName(name);
        connect(h, &QAction::triggered, this, [this, name] { InsertHeaderMacro(name); });
    }
    // The date and time placeholders are offered only in the header menu.
    const QPair<const char *, const char *> extra[]
        = { { "XaktDate", "aktDate\t(aktuelles Datum)" }, { "XaktTime", "aktTime\t(aktuelle Uhrzeit)" } };
    for (const auto &e : extra) {
        const QString name = QLatin1String(e.first);
        QAction *a = m_headerMenu->addAction(QString::fromUtf8(e.second));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, name] { InsertHeaderMacro(name); });
    }
}

void TForm_CreateScript::insertMacro(QPlainTextEdit *memo, const QString &entryName)
{
    // The first character of the entry name is dropped, so "XaktDate" inserts " @aktDate@ ". A
    // name of one character, or of blanks, inserts nothing.
    const QString token = entryName.mid(1).trimmed();
    if (token.isEmpty())
        return;
    const QString text = memo->toPlainText();
    const int caret = memo->textCursor().position();
    const QString insert = QStringLiteral(" @") + token + QStringLiteral("@ ");
    // setPlainText rebuilds the whole text and resets the cursor and the undo history, so the
    // caret is put back after the insert. With the caret at 6 and " @aktDate@ " of 11 characters,
    // it ends at 17.
    memo->setPlainText(text.left(caret) + insert + text.mid(caret));
    QTextCursor c = memo->textCursor();
    c.setPosition(caret + int(insert.size()));
    memo->setTextCursor(c);
}

void TForm_CreateScript::InsertSqlMacro(const QString &entryName)
{
    insertMacro(m_sql, entryName);
}

void TForm_CreateScript::InsertHeaderMacro(const QString &entryName)
{
    insertMacro(m_header, entryName);
}

namespace {
TScriptEditorEntries EntriesOf(const QLineEdit *name, const QLineEdit *longText, const QLineEdit *rights,
    const QLineEdit *newGroup, int groupIndex, const QString &groupCaption, QComboBox *const *controls,
    QLineEdit *const *captions, QComboBox *const *defaults, bool chart, bool printHeader, const QString &sql,
    const QString &header)
{
    // Copies the editor's widget state into one record, and the same record serves both checking
    // and building the script.
    TScriptEditorEntries e;
    e.Name = name->text();
    e.Long = longText->text();
    e.Rights = rights->text();
    // Group index 0 means a new group whose name is in newGroup; otherwise groupCaption names the
    // chosen existing group.
    e.NewGroup = groupIndex == 0;
    e.ExistingGroup = groupCaption;
    e.NewGroupName = newGroup->text();
    for (int n = 0; n < 5; ++n) {
        e.Controls[n] = controls[n]->currentText();
        e.Captions[n] = captions[n]->text();
        // currentText of the editable combo is its edit text: either a listed macro or a typed
        // value.
        e.Defaults[n] = defaults[n]->currentText();
    }
    e.Chart = chart;
    e.PrintHeader = printHeader;
    e.SqlText = sql;
    e.HeaderText = header;
    return e;
}
} // namespace

bool TForm_CreateScript::ValidateScript()
{
    const int index = GroupIndex();
    // A chosen existing group is passed by its button text, and for a new group the caption stays
    // empty.
    const QString caption = index > 0 ? m_groups->button(index)->text() : QString();
    const QStringList messages
        = ValidateScriptEntries(EntriesOf(m_name, m_long, m_rights, m_newGroup, index, caption, m_controls, m_captions,
            m_defaults, m_chart->isChecked(), m_printHeader->isChecked(), MemoText(m_sql), MemoText(m_header)));
    // Every message is shown in turn, and the focus goes by the words each message contains. When
    // several messages match, the last one shown wins the focus.
    for (const QString &m : messages) {
        Prompter().Message(EvalTr(m), TPrompter::Warning);
        if (m.contains(QLatin1String("Bezeichnung")))
            m_name->setFocus();
        else if (m.contains(QLatin1String("Gruppenname")))
            m_newGroup->setFocus();
        else if (m.contains(QLatin1String("Rechte")))
            m_rights->setFocus();
    }
    // The entries are valid only when no message came back.
    return messages.isEmpty();
}

void TForm_CreateScript::Button_OKClick()
{
    // Without a store nothing is written, and the dialog stays open without a message.
    if (!ValidateScript() || !Store)
        return;
    const int index = GroupIndex();
    const QString caption = index > 0 ? m_groups->button(index)->text() : QString();
    const TStatisticsScript script = ScriptFromEditorEntries(
        EntriesOf(m_name, m_long, m_rights, m_newGroup, index, caption, m_controls, m_captions, m_defaults,
            m_chart->isChecked(), m_printHeader->isChecked(), MemoText(m_sql), MemoText(m_header)));
    // All keys or none: a failed write keeps the script as it was stored, and the entries stay in
    // the window for another try.
    QString why;
    if (!SaveStatisticsScript(*Store, script, DataModule_Hosp_Arvelo, &why)) {
        // The reason, when there is one, is appended to the message as ": reason".
        if (!why.isEmpty())
            why.prepend(QStringLiteral(": "));
        Prompter().Message(EvalTr(QStringLiteral("Das Script konnte nicht gespeichert werden; es bleibt, wie es "
                                                 "war. Einzelheiten stehen in Log/aSQLError.Err"))
                + why,
            TPrompter::Error);
        return;
    }
    // After a successful write, an information message is shown when HiddenScriptNotice returns a
    // text for the script's rights and the user's rights.
    const QString hidden = HiddenScriptNotice(script.Name, script.Rights, UserRights);
    if (!hidden.isEmpty())
        Prompter().Message(EvalTr(hidden), TPrompter::Information);
    // The dialog closes with OK only after the write has succeeded.
    accept();
}

bool TForm_CreateScript::eventFilter(QObject *watched, QEvent *event)
{
    // The event is not consumed, so the edit still takes the click and the focus after button 0 is
    // checked.
    if (watched == m_newGroup && event->type() == QEvent::MouseButtonPress)
        m_groups->button(0)->setChecked(true);
    if (watched == m_sql && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Only a plain Ctrl+A is taken: with Shift or another modifier the key goes on to the
        // memo. Returning true stops the event here.
        if (k->key() == Qt::Key_A && k->modifiers() == Qt::ControlModifier) {
            m_sql->selectAll();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
