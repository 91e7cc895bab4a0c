/*
 * Lists the statistics scripts the user's rights allow as a two-level tree of groups and scripts.
 * It fills up to five input rows from the selected script's defaults; the first two rows also have
 * a date picker lying over the edit. It then runs the script's SQL with those inputs into a result
 * window. Selecting a node goes through ShowSelectedScript to LoadScriptInputs, while running,
 * Show Script and the editor each read the script's section again from StatisticsSettings by the
 * node's text and take the five edit texts as inputs. The tree is rebuilt on PageShown and after
 * each accepted edit or delete, and each change of the current node resets the inputs to the
 * script's defaults.
 */
#include "UStatisticsPage.h"

#include "MyDBIniFil.h"
#include "UCScript.h"
#include "UCfg.h"
#include "UCfgGui.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UDbAusg.h"
#include "UDesktopOpener.h"
#include "UEvalClock.h"
#include "UMandant.h"
#include "UPrompter.h"
#include "USafePath.h"
#include "USqlBind.h"
#include "UStatRun.h"
#include "UStatScript.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// One hook shared by every page, held in a function-local static and empty until
// SetResultWindowHook sets it; while it is set, RunStatisticScript shows the result window and
// hands it to the hook instead of running the result dialog.
std::function<void(TFDbAusg &)> &ResultWindowHook()
{
    static std::function<void(TFDbAusg &)> hook;
    return hook;
}

QString UnknownGroup()
{
    return EvalTr(QStringLiteral("Unbekannt"));
}

bool MayEditScripts()
{
    return HasRight(UserRights, QStringLiteral("SE"));
}

// The row (0 .. count-1) of a control named prefix + number, letter case ignored; -1 for none.
int RowOf(const QString &name, const QString &prefix, int count)
{
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return -1;
    bool ok = false;
    const int n = name.mid(prefix.size()).toInt(&ok);
    // Example: "edit_script3" with prefix "Edit_Script" and count 5 gives row 2; "Edit_Script6"
    // and "Edit_Script0" fall outside 1..count, and "Edit_Script" alone fails toInt, so all three
    // give -1.
    return ok && n >= 1 && n <= count ? n - 1 : -1;
}

} // namespace

void TStatisticsPage::SetResultWindowHook(std::function<void(TFDbAusg &)> hook)
{
    ResultWindowHook() = std::move(hook);
}

TStatisticsPage::TStatisticsPage(QWidget *parent)
    : TAdminPage(parent)
{
    setObjectName(QStringLiteral("Page_AuswStatistik"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeView_Statistikabfragen"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont bold = m_tree->font();
    bold.setBold(true);
    m_tree->setFont(bold);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *listLabel = new QLabel(EvalTr(QStringLiteral("&Liste der Statistiken")), this);
    listLabel->setObjectName(QStringLiteral("Label_StatList"));
    listLabel->setBuddy(m_tree);
    m_longHint = new QLabel(this);
    m_longHint->setObjectName(QStringLiteral("Label_StatLongHint"));
    m_longHint->setFont(bold);
    m_longHint->setWordWrap(true);

    auto *inputs = new QGridLayout;
    // Row n takes grid rows 2n (label) and 2n+1 (edit); the object names end in n+1, the number by
    // which a script's inputs name these controls.
    for (int n = 0; n < 5; ++n) {
        const QString row = QString::number(n + 1);
        m_labels[n] = new QLabel(this);
        m_labels[n]->setObjectName(QStringLiteral("Label_Script") + row);
        m_edits[n] = new QLineEdit(this);
        m_edits[n]->setObjectName(QStringLiteral("Edit_Script") + row);
        inputs->addWidget(m_labels[n], 2 * n, 0);
        inputs->addWidget(m_edits[n], 2 * n + 1, 0);
        if (n < 2) {
            // The picker lies on top of the edit of its row.
            m_pickers[n] = new QDateEdit(this);
            m_pickers[n]->setObjectName(QStringLiteral("DateTimePicker_Script") + row);
            m_pickers[n]->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
            m_pickers[n]->setCalendarPopup(true);
            inputs->addWidget(m_pickers[n], 2 * n + 1, 0);
            // The handler is told which picker moved (1 or 2), so it knows which of the two to
            // pull along.
            connect(m_pickers[n], &QDateEdit::dateChanged, this, [this, n] { DateTimePicker_ScriptChange(n + 1); });
            // The typing aid helps only where a date is typed: not on the defaults filled in, and
            // not in a row whose default is a number ("11", "20").
            connect(m_edits[n], &QLineEdit::textEdited, this, [this, n] {
                if (m_dateRow[n])
                    AutoFormatDateEdit(m_edits[n]);
            });
        }
    }
    m_chart = new QCheckBox(EvalTr(QStringLiteral("Diagramm")), this);
    m_chart->setObjectName(QStringLiteral("CheckBox_3D"));
    m_chart->setEnabled(false);
    m_showScript = new QPushButton(QStringLiteral("Show Script"), this);
    m_showScript->setObjectName(QStringLiteral("Button_ShowScript"));
    m_exec = new QPushButton(EvalTr(QStringLiteral("S&tart!")), this);
    m_exec->setObjectName(QStringLiteral("Button_Exec"));
    m_exec->setDefault(true);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu_Scripts"));
    // Each action keeps its untranslated caption in data(), so PopupMenu_ScriptsPopup can
    // translate it afresh each time the menu opens.
    auto entry = [this](const char *name, const char *caption) {
        QAction *a = m_popup->addAction(EvalTr(QString::fromUtf8(caption)));
        a->setObjectName(QLatin1String(name));
        a->setData(QString::fromUtf8(caption));
        return a;
    };
    m_runAction = entry("Scriptausfhren1", "Script ausführen");
    m_popup->addSeparator();
    m_newAction = entry("Scripterstellen1", "Script erstellen");
    m_editAction = entry("Scriptbearbeiten1", "Script bearbeiten");
    m_deleteAction = entry("Scriptlschen1", "Script löschen");
    m_deleteGroupAction = entry("Gruppelschen1", "Gruppe löschen");
    connect(m_runAction, &QAction::triggered, this, &TStatisticsPage::RunStatisticScript);
    connect(m_newAction, &QAction::triggered, this, &TStatisticsPage::NewStatisticScript);
    connect(m_editAction, &QAction::triggered, this, &TStatisticsPage::EditStatisticScript);
    connect(m_deleteAction, &QAction::triggered, this, &TStatisticsPage::DeleteStatisticScript);
    connect(m_deleteGroupAction, &QAction::triggered, this, &TStatisticsPage::DeleteStatisticGroup);
    connect(m_popup, &QMenu::aboutToShow, this, &TStatisticsPage::PopupMenu_ScriptsPopup);

    // A right-click first makes the node under the cursor current, so the enabled entries and the
    // action that runs match that node; on empty space the current node stays.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (QTreeWidgetItem *item = m_tree->itemAt(p))
            m_tree->setCurrentItem(item);
        m_popup->popup(m_tree->viewport()->mapToGlobal(p));
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TStatisticsPage::ShowSelectedScript);
    connect(m_tree, &QTreeWidget::itemClicked, this, &TStatisticsPage::ShowSelectedScript);
    // A double-click runs only script nodes, the ones with a parent.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item->parent())
            RunStatisticScript();
    });
    connect(m_exec, &QPushButton::clicked, this, &TStatisticsPage::RunStatisticScript);
    connect(m_showScript, &QPushButton::clicked, this, &TStatisticsPage::Button_ShowScriptClick);

    auto *left = new QVBoxLayout;
    left->addWidget(listLabel);
    left->addWidget(m_tree, 1);
    left->addWidget(m_longHint);
    auto *right = new QVBoxLayout;
    right->addLayout(inputs);
    right->addWidget(m_chart);
    right->addStretch();
    right->addWidget(m_showScript);
    right->addWidget(m_exec);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 1);

    // Starts with every input and the Show Script button hidden, before any script is selected.
    LoadScriptInputs(QString());
    UpdateShowScriptButton(false);
}

TStatisticsPage::~TStatisticsPage() = default;

TForm_CreateScript *TStatisticsPage::Editor()
{
    // Created on first use with the window as parent and reused afterwards, so it outlives each
    // single edit.
    if (!m_editor)
        m_editor = new TForm_CreateScript(window());
    return m_editor;
}

void TStatisticsPage::PageShown()
{
    BuildStatisticsTree();
}

void TStatisticsPage::BuildStatisticsTree()
{
    // Without a settings store the tree keeps whatever it showed.
    if (!StatisticsSettings)
        return;
    const QList<TStatisticsGroup> groups = ::BuildStatisticsTree(*StatisticsSettings, UserRights, UnknownGroup());
    m_tree->clear();
    // With no groups there is no current item, so ShowSelectedScript hides the inputs and the Show
    // Script button.
    if (groups.isEmpty()) {
        ShowSelectedScript();
        return;
    }
    {
        // Signals stay blocked while filling, so currentItemChanged does not load inputs for every
        // inserted node; the one ShowSelectedScript call after the block does it for the final
        // selection.
        const QSignalBlocker block(m_tree);
        for (const TStatisticsGroup &g : groups) {
            auto *node = new QTreeWidgetItem(m_tree, { g.Name });
            for (const QString &s : g.Scripts)
                new QTreeWidgetItem(node, { s });
            node->setExpanded(true);
        }
        // The groups went in one by one as the first node, each selected: the top one stays.
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    }
    ShowSelectedScript();
}

bool TStatisticsPage::SelectNode(const QString &group, const QString &script)
{
    // If the script is not found in one group, the search goes on to later groups of the same
    // name; the first match wins.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *g = m_tree->topLevelItem(i);
        if (g->text(0) != group)
            continue;
        if (script.isEmpty()) {
            m_tree->setCurrentItem(g);
            return true;
        }
        for (int c = 0; c < g->childCount(); ++c) {
            if (g->child(c)->text(0) == script) {
                m_tree->setCurrentItem(g->child(c));
                return true;
            }
        }
    }
    return false;
}

void TStatisticsPage::ShowSelectedScript()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item) {
        UpdateShowScriptButton(false);
        return;
    }
    // Only children are scripts; a group node passes an empty name, which hides all inputs.
    const bool script = item->parent() != nullptr;
    UpdateShowScriptButton(script);
    LoadScriptInputs(script ? item->text(0) : QString());
}

void TStatisticsPage::UpdateShowScriptButton(bool scriptSelected)
{
    // Shown only for a script node and only with the right "SE".
    m_showScript->setVisible(scriptSelected && MayEditScripts());
}

void TStatisticsPage::LoadScriptInputs(const QString &name)
{
    for (int n = 0; n < 5; ++n) {
        m_labels[n]->hide();
        m_edits[n]->hide();
    }
    for (QDateEdit *p : m_pickers)
        p->hide();
    m_chart->hide();
    // m_dateRow keeps its old values here, but with every edit hidden the typing aid cannot fire.
    if (name.isEmpty() || !StatisticsSettings) {
        m_longHint->clear();
        m_chart->setChecked(false);
        return;
    }
    m_dateRow[0] = m_dateRow[1] = false;
    const QDate today = EvaluationNow().date();
    const TStatisticsScript script = ReadStatisticsScript(*StatisticsSettings, name, UnknownGroup());
    m_longHint->setText(script.Long);
    m_chart->setChecked(script.Chart);
    const QString sep = QStringLiteral(";");
    // Each input is a ';'-separated line: token 0 names the control (Edit_ScriptN or
    // DateTimePicker_ScriptN), 1 the label, 2 the caption, and 3 the default, with date macros
    // expanded against today. For example "Edit_Script3;Label_Script3;Nummer;11" shows edit row 2
    // holding "11" under the caption "Nummer".
    for (int n = 0; n < 5; ++n) {
        if (script.Input[n].isEmpty())
            continue;
        const QString control = GetToken(script.Input[n], 0, sep);
        const QString value = ExpandScriptDateMacros(GetToken(script.Input[n], 3, sep), today);
        int edit = RowOf(control, QStringLiteral("Edit_Script"), 5);
        bool showEdit = edit >= 0;
        const int picker = RowOf(control, QStringLiteral("DateTimePicker_Script"), 2);
        // A picker input keeps its edit hidden (showEdit stays false) but still writes the date
        // text into the edit of the same row, because inputTexts reads only the edits.
        if (picker >= 0) {
            // The default is tried as dd.MM.yyyy first, then as an SQL date-time.
            QDate date = QDate::fromString(value, QStringLiteral("dd.MM.yyyy"));
            if (!date.isValid())
                date = SqlDateTime(value).date();
            if (!date.isValid()) {
                // The remaining inputs stay hidden; the page goes on.
                WriteLog(QStringLiteral("Statistik \"%1\": Vorgabe \"%2\" der Eingabe %3 ist kein gültiges Datum")
                             .arg(name, value)
                             .arg(n + 1));
                break;
            }
            m_pickers[picker]->show();
            // setDate may fire DateTimePicker_ScriptChange, which rewrites the edit; the setText
            // below then puts the default back in the script's own form.
            m_pickers[picker]->setDate(date);
            edit = picker;
        }
        if (edit < 0)
            continue; // names no input of the tab
        // Only rows 1 and 2 have pickers and the typing aid; a number default such as "11" leaves
        // the aid off.
        if (edit < 2)
            m_dateRow[edit] = picker >= 0 || QDate::fromString(value, QStringLiteral("dd.MM.yyyy")).isValid();
        m_edits[edit]->setText(value);
        m_edits[edit]->setVisible(showEdit);
        const int label = RowOf(GetToken(script.Input[n], 1, sep), QStringLiteral("Label_Script"), 5);
        if (label >= 0) {
            m_labels[label]->setText(GetToken(script.Input[n], 2, sep));
            m_labels[label]->show();
        }
        // The chart box appears as soon as one input names a row of the page.
        m_chart->show();
    }
}

void TStatisticsPage::DateTimePicker_ScriptChange(int raisedBy)
{
    // The guard keeps the setDate calls below, which fire dateChanged again, from re-entering.
    if (m_pickerBusy)
        return;
    m_pickerBusy = true;
    QDateEdit *p1 = m_pickers[0], *p2 = m_pickers[1];
    // Example: moving picker 1 to 10.05 while picker 2 shows 01.05 pulls picker 2 to 10.05; with
    // the same dates, moving picker 2 pulls picker 1 back to 01.05.
    if (p1->date() > p2->date()) {
        if (raisedBy == 1)
            p2->setDate(p1->date());
        else
            p1->setDate(p2->date());
    }
    m_edits[0]->setText(p1->date().toString(QStringLiteral("dd.MM.yyyy")));
    // Edit 2 is written only while its picker is in use, so a second row holding a non-date keeps
    // its text.
    if (!p2->isHidden())
        m_edits[1]->setText(p2->date().toString(QStringLiteral("dd.MM.yyyy")));
    m_pickerBusy = false;
}

QStringList TStatisticsPage::inputTexts() const
{
    QStringList l;
    // Hidden edits count too, since a picker row's date travels in its hidden edit.
    for (QLineEdit *e : m_edits)
        l << e->text();
    return l;
}

QString TStatisticsPage::selectedGroup() const
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return QString();
    // A script node gives its parent's name, a group node its own name, and no node an empty
    // string.
    return item->parent() ? item->parent()->text(0) : item->text(0);
}

bool TStatisticsPage::expandedSql(const QString &name, QStringList *lines)
{
    // Callers check StatisticsSettings first. An empty SQL yields true with no lines, which
    // RunStatisticScript takes as nothing to run.
    const TStatisticsScript script = ReadStatisticsScript(*StatisticsSettings, name, UnknownGroup());
    const QStringList inputs = inputTexts();
    lines->clear();
    if (script.Sql.isEmpty())
        return true;
    // The whole statement at once: a literal or comment that spans lines decides where an input
    // stands as much as one on the placeholder's own line.
    QString out, error;
    if (!ExpandScriptPlaceholders(script.Sql.join(QLatin1Char('\n')), inputs, TPlaceholderMode::Sql, &out, &error)) {
        Prompter().Message(error, TPrompter::Warning);
        return false;
    }
    *lines = out.split(QLatin1Char('\n'));
    return true;
}

void TStatisticsPage::RunStatisticScript()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item || !StatisticsSettings || !DataModule_Hosp_Arvelo)
        return;
    const QString name = item->text(0);
    // Each restore before a message or dialog is followed by a new set, so the single restore
    // after the block balances this first set.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList lines;
    if (expandedSql(name, &lines) && !lines.isEmpty()) {
        TStatisticsRun run(DataModule_Hosp_Arvelo->Database());
        // The right "KU" decides UserRecordsAllowed for the run.
        run.UserRecordsAllowed = HasRight(UserRights, QStringLiteral("KU"));
        QString error;
        if (!run.Open(lines, &error)) {
            QApplication::restoreOverrideCursor();
            Prompter().Message(error, TPrompter::Error);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            // Header lines are expanded with the current inputs and the evaluation clock's time.
            const TStatisticsScript script = ReadStatisticsScript(*StatisticsSettings, name, UnknownGroup());
            TFDbAusg result(run, window());
            result.SetChartVisible(m_chart->isChecked());
            const QDateTime now = EvaluationNow();
            for (const QString &h : script.Headers)
                result.HeaderLines.append(ExpandHeaderLine(h, inputTexts(), now));
            result.ScriptName = name;
            QApplication::restoreOverrideCursor();
            if (ResultWindowHook()) {
                result.FormShow();
                ResultWindowHook()(result);
            } else {
                RunStatisticsDialog(result);
            }
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    QApplication::restoreOverrideCursor();
    // The result is closed (run's end); the inputs go back to their defaults.
    ShowSelectedScript();
}

void TStatisticsPage::Button_ShowScriptClick()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item || !item->parent() || !StatisticsSettings)
        return;
    QStringList lines;
    if (!expandedSql(item->text(0), &lines))
        return;
    // The user's own file in the user's (or the group's) folder; a link put at the fixed name is
    // refused, never written through.
    const QString dir = ProgramDir() + TempSubdir;
    const QString path = dir + QStringLiteral("stats.~txt");
    // Each line is encoded as CP1252 and ends in CRLF.
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += ToCp1252(l + QStringLiteral("\r\n"));
    TFreshFile f;
    QString why;
    // The file counts as written only if the folder is made, the file opened and the write
    // committed; why holds the reason of the first step that failed.
    bool written = MakePrivateFolder(dir, &why) && f.Open(path, TFileShare::Private, &why);
    if (written) {
        f.File().write(bytes);
        written = f.Commit(&why);
    }
    if (!written) {
        Prompter().Message(QStringLiteral("Fehler: ") + why, TPrompter::Error);
        return;
    }
    if (!DesktopOpener().Open(QUrl::fromLocalFile(path)))
        Prompter().Message(EvalTr(QStringLiteral("Der Texteditor konnte nicht gestartet werden.")), TPrompter::Error);
}

void TStatisticsPage::editScript(bool load)
{
    if (!MayEditScripts() || !StatisticsSettings)
        return;
    TForm_CreateScript *editor = Editor();
    // The editor is reused between calls, so it is cleared and pointed at the statistics store
    // each time.
    editor->ClearScriptForm();
    editor->Store = StatisticsSettings;
    if (auto *db = editor->findChild<QWidget *>(QStringLiteral("Label_DBName")))
        db->hide();
    QStringList groups;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        groups << m_tree->topLevelItem(i)->text(0);
    editor->SetGroups(groups);
    editor->SelectGroup(selectedGroup());
    // Editing needs a script node; for a group or no node the method ends here, with the editor
    // prepared but not shown.
    if (load) {
        QTreeWidgetItem *item = m_tree->currentItem();
        if (!item || !item->parent())
            return;
        editor->LoadScript(ReadStatisticsScript(*StatisticsSettings, item->text(0), UnknownGroup()));
    }
    editor->ComboBox1Change();
    editor->FormShow();
    // Only an accepted dialog rebuilds the tree; a cancel leaves it as it is.
    if (RunStatisticsDialog(*editor) == QDialog::Accepted)
        BuildStatisticsTree();
}

void TStatisticsPage::NewStatisticScript()
{
    editScript(false);
}

void TStatisticsPage::EditStatisticScript()
{
    editScript(true);
}

void TStatisticsPage::DeleteStatisticScript()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!MayEditScripts() || !item || !item->parent() || !StatisticsSettings)
        return;
    const QString name = item->text(0);
    if (Prompter().Question(EvalTr(QStringLiteral("Wollen sie das Script wirklich löschen?")) + QStringLiteral(" \"")
                + name + QStringLiteral("\" "),
            TPrompter::YesNo)
        != TPrompter::AnswerYes)
        return;
    // Sections are keyed by the script name alone, so the node's text is enough to erase one.
    StatisticsSettings->EraseSection(name);
    BuildStatisticsTree();
}

void TStatisticsPage::DeleteStatisticGroup()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!MayEditScripts() || !item || !StatisticsSettings)
        return;
    // From a script node the action works on the script's group.
    QTreeWidgetItem *group = item->parent() ? item->parent() : item;
    if (Prompter().Question(EvalTr(QStringLiteral("Soll die Gruppe wirklich gelöscht werden?")) + QStringLiteral(" \"")
                + group->text(0) + QStringLiteral("\"\r\n\r\n")
                + EvalTr(QStringLiteral("    Alle Scripte dieser Gruppe werden gelöscht!")),
            TPrompter::YesNo)
        != TPrompter::AnswerYes)
        return;
    // Only the scripts listed here: those the user's rights hide stay.
    for (int c = 0; c < group->childCount(); ++c)
        StatisticsSettings->EraseSection(group->child(c)->text(0));
    BuildStatisticsTree();
}

void TStatisticsPage::PopupMenu_ScriptsPopup()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    const bool script = item && item->parent();
    const bool group = item && !item->parent();
    // On each opening, captions are translated again from the stored original and padded with
    // spaces.
    for (QAction *a : m_popup->actions()) {
        if (!a->isSeparator())
            a->setText(EvalTr(a->data().toString().trimmed()) + QStringLiteral("      "));
    }
    // The run entry stands out in bold when a script is chosen.
    QFont f = m_popup->font();
    f.setBold(script);
    m_runAction->setFont(f);
    m_runAction->setEnabled(script);
    // Also on an empty tree, so that the first script can be made.
    m_newAction->setEnabled(true);
    m_editAction->setEnabled(script);
    m_deleteAction->setEnabled(script);
    m_deleteGroupAction->setEnabled(group);
    // Without the right "SE" only the run entry can stay enabled.
    if (!MayEditScripts()) {
        m_newAction->setEnabled(false);
        m_editAction->setEnabled(false);
        m_deleteAction->setEnabled(false);
        m_deleteGroupAction->setEnabled(false);
    }
}
