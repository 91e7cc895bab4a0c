#pragma once

#include <QDialog>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class TCustomIniStore;
struct TStatisticsScript;

// "Script Erstellung": the editor of one statistics script. The statistics page empties and
// fills it before each use; "Übernehmen" checks the entries and writes the script's section.
class TForm_CreateScript : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_CreateScript(QWidget *parent = nullptr);

    QStringList SqlLines; // put into Memo_SQL by FormShow
    QStringList HeaderLines; // put into Memo_Kopffeld by FormShow
    TCustomIniStore *Store = nullptr; // where the script is written

    // Empties every entry but the rights (a new script starts with the rights last shown).
    void ClearScriptForm();
    // The entries of a stored script, for "Script bearbeiten".
    void LoadScript(const TStatisticsScript &script);
    // The memos from the line lists.
    void FormShow();
    // The group choice: item 0 stays the new group, then these groups.
    void SetGroups(const QStringList &groups);
    void SelectGroup(const QString &group);
    int GroupIndex() const;
    // Rebuilds the placeholder menus from the input rows.
    void ComboBox1Change();
    // Inserts " @token@ " at the caret of the SQL or header memo.
    void InsertSqlMacro(const QString &entryName);
    void InsertHeaderMacro(const QString &entryName);
    // The checks, each failing one with its message and the focus on its control.
    bool ValidateScript();
    // Validates and writes; closes with OK when written.
    void Button_OKClick();

    QMenu *SqlMenu() const { return m_sqlMenu; }
    QMenu *HeaderMenu() const { return m_headerMenu; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void insertMacro(QPlainTextEdit *memo, const QString &entryName);

    QLineEdit *m_name, *m_long, *m_rights, *m_newGroup;
    QComboBox *m_controls[5];
    QLineEdit *m_captions[5];
    QComboBox *m_defaults[5];
    QGroupBox *m_groupBox;
    QVBoxLayout *m_groupLayout;
    QButtonGroup *m_groups;
    QCheckBox *m_chart, *m_printHeader;
    QPlainTextEdit *m_sql, *m_header;
    QLabel *m_dbName;
    QPushButton *m_okButton, *m_abort;
    QMenu *m_sqlMenu, *m_headerMenu;
};
