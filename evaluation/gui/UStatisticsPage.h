#pragma once

#include "UAdminPage.h"

#include <QStringList>

#include <functional>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFDbAusg;
class TForm_CreateScript;

// "Statistische Auswertungen": the statistics scripts of "statist.ini" in a tree by group
// (only those the user's rights allow), their inputs with date defaults, the run into the
// result window, "Show Script", the script editor and the deleting of scripts and groups.
class TStatisticsPage : public TAdminPage
{
    Q_OBJECT
public:
    explicit TStatisticsPage(QWidget *parent = nullptr);
    ~TStatisticsPage() override;

    void PageShown() override; // rebuilds the tree

    void BuildStatisticsTree();
    void ShowSelectedScript();
    // Fills the input area from the script's section; an empty name hides every input.
    void LoadScriptInputs(const QString &name);
    void UpdateShowScriptButton(bool scriptSelected);
    void RunStatisticScript();
    void Button_ShowScriptClick();
    void NewStatisticScript();
    void EditStatisticScript();
    void DeleteStatisticScript();
    void DeleteStatisticGroup();
    // Captions and the enabled entries of the popup menu for the selected node.
    void PopupMenu_ScriptsPopup();
    // Keeps picker 1 not later than picker 2; raisedBy is 1 or 2.
    void DateTimePicker_ScriptChange(int raisedBy);

    QTreeWidget *Tree() const { return m_tree; }
    QMenu *PopupMenu() const { return m_popup; }
    TForm_CreateScript *Editor();
    // Selects the node of a script (or of a group when script is empty); false when there is none.
    bool SelectNode(const QString &group, const QString &script = QString());

    // Called with the filled result window instead of showing it (tests).
    static void SetResultWindowHook(std::function<void(TFDbAusg &)> hook);

private:
    QString selectedGroup() const;
    QStringList inputTexts() const;
    // The script's SQL lines expanded with the inputs; false with the message shown.
    bool expandedSql(const QString &name, QStringList *lines);
    void editScript(bool load);

    QTreeWidget *m_tree;
    QLabel *m_longHint;
    QLabel *m_labels[5];
    QLineEdit *m_edits[5];
    QDateEdit *m_pickers[2];
    QCheckBox *m_chart;
    QPushButton *m_showScript, *m_exec;
    QMenu *m_popup;
    QAction *m_runAction, *m_newAction, *m_editAction, *m_deleteAction, *m_deleteGroupAction;
    TForm_CreateScript *m_editor = nullptr;
    bool m_pickerBusy = false;
    bool m_dateRow[2] = { false, false }; // rows 1 and 2: a date is typed there
};
