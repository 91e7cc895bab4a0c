#pragma once

#include "UDesignerLink.h"

#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QFont;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TAddressPage;
class TDesignerPage;
class TErrorHandlerScope;
class TMacrosPage;
class TOptionsPage;

// Asks the user for a font, starting from font; false when cancelled. Tests replace it.
using TFontChooser = std::function<bool(QFont &font, QWidget *parent)>;

// The designer's tool window "quorFDesigner": the tree of the layout's parts and elements, the
// place the property pages share (one class per page, UDesignerPages.h), the page bar, the zoom,
// the chosen fonts, the macro popup and the menu "Datei" with the recently used files
// (UDesignerToolsFiles.cpp). Every change goes to the document (global Designer)
// through its operations; the canvas window (Form1) is then redrawn. While the window lives,
// unhandled errors of the program go to "errorlog.log" in the program folder.
class TForm2 : public QMainWindow, public TDesignerLink
{
    Q_OBJECT
public:
    // Font purposes, the Tag of the control that chooses them.
    enum FontPurpose {
        AddressFont = 1,
        LocationFont = 2,
        TextBlockFont = 3,
        TextFieldFont = 4,
        TableContentFont = 5,
        TableGroupFont = 6,
        TableHeaderFont = 7,
    };

    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    void SetFontChooser(TFontChooser chooser) { m_fontChooser = std::move(chooser); }

    // TDesignerLink.
    QString SelectedElementName() const override;
    void SelectElementNode(const QString &name) override;
    void AddElementNode(const QString &name) override;
    void DeleteElementNode(const QString &name) override;
    void RefreshPropertyPage() override;
    void SetModified(bool modified) override { m_modified = modified; }
    bool SnapToGrid() const override;
    int CursorStep() const override;
    bool MayClose() const override { return m_mayClose; }
    void SetInsertionPosition(const QPoint &tenthMm) override;
    void SetPageControls(int lastPage, int currentPage) override;
    void SetGridBoxEnabled(bool enabled) override;
    void ApplyNewLayoutDefaults() override;
    void SetRecentFileCaptions(const QStringList &captions) override;
    void SetCursorStepControl(int step) override;
    void SetZoomControl(int percent) override;

    bool Modified() const { return m_modified; }
    QString CurrentFileName() const { return m_currentFile; }
    bool Saved() const { return m_saved; }
    QPoint InsertionPosition() const { return m_insertPos; }
    int ChosenFont(FontPurpose purpose) const { return m_chosenFont[purpose]; }
    QString ErrorLogFile() const { return m_errorLogFile; }
    // The tree-selection flag: the current selection came from the tree.
    void SetTreeSelection(bool fromTree) { m_treeSelection = fromTree; }

    // Menu "Datei".
    void Designerzurcksetzen1Click(); // "Neu"
    void Formularladen1Click();
    void Formularspeichern2Click(); // "Formular speichern"
    void Formularspeichern1Click(); // "Formular speichern unter..."
    void Beenden1Click();
    void LastUsedClick(int index);
    // Opens a layout file: the document emptied and loaded, the tree and pages filled again,
    // the file becomes the current one, not modified. A load that stopped (no fonts, a damaged
    // layout refused) leaves a new layout without a file name and gives false.
    // A missing file is said and opens nothing: the layout in the designer stays as it was.
    bool OpenLayout(const QString &path);
    // The new layout in the designer takes the name of a file that does not exist yet (a layout
    // a tariff names); saving it asks before it overwrites a file made meanwhile.
    void StartNewFile(const QString &path);
    // "LastUsed0" .. "LastUsed4" of the designer's settings ("<leer>" when missing).
    static QStringList RecentFiles();
    // The captions of both windows (run by Timer1 every 250 ms).
    void Timer1Timer();

    // Chooses font index for a purpose, as the entry of PopupMenu_Fonts does.
    void ChooseFont(int purpose, int index);

    // For the property pages.
    static inline const QString NoFontsInsert
        = QStringLiteral("Element konnte nicht eingefügt werden da keine Schriftarten ausgewählt wurden.");
    static inline const QString PictureFilter = QStringLiteral("Bilder (*.bmp *.png *.jpg *.jpeg *.gif)");
    void RedrawCanvas();
    void MarkModified() { m_modified = true; }
    bool HasFonts() const;
    // The font of a purpose taken from the document and shown, without marking the layout changed.
    void SetChosenFont(int purpose, int index);
    void ForgetChosenFont(int purpose) { m_chosenFont[purpose] = -1; }
    // A font was removed from the document at index: the chosen fonts follow their font down.
    void FontRemoved(int index);
    // The popup of the layout's fonts for a purpose.
    void FontButtonClick(int purpose);
    // The font dialog (or what a test set in its place).
    bool AskFont(QFont &font);
    // A node for a new element under its category.
    void AddNodeUnder(const QString &category, const QString &name);
    // The page of the last chosen node filled and shown again.
    void ShowPageAgain();
    // An edit or memo that offers the macro popup on its right button.
    void AddMacroTarget(QWidget *w);
    // Inserts the macro name of a popup caption into the macro target.
    void InsertMacro(const QString &caption);
    // The edit or memo that macros go into (the last pressed with the right button).
    QWidget *MacroTarget() const { return m_macroTarget; }
    void SetMacroTarget(QWidget *target) { m_macroTarget = target; }
    QMenu *MacroPopup() const { return PopupMenu_Macros; }
    QMenu *FontPopup() const { return PopupMenu_Fonts; }
    // Fills the macro popup from the list (as opening it does).
    void PopupMenu_MacrosPopup();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void buildPages(QWidget *host);
    QString fontText(int index) const;
    void showChosenFont(int purpose);

    // Tree.
    QTreeWidgetItem *categoryNode(const QString &text) const;
    QTreeWidgetItem *findNode(const QString &text) const;
    bool isElementNode(const QTreeWidgetItem *node) const;
    void TreeView1KeyUp(QKeyEvent *event);
    void showPage(QTreeWidgetItem *node);
    void showEveryPageOnce();
    void removeElementNodes();
    void addElementNodes();
    void hidePages();

    // Page bar and zoom.
    void SpinEdit_LastPageChange();
    void Button_IncPageClick();
    void Button_DecPageClick();
    void showCurrentPage();
    void TrackBar_ZoomFaktorChange(int position);
    void openMacroPopup(QWidget *target, const QPoint &globalPos);

    // Files.
    void resetToNewLayout();
    void updateRecentFiles();
    void writeErrorLog(const QString &message);

    TFontChooser m_fontChooser;
    bool m_modified = false;
    QString m_currentFile;
    bool m_currentFileRead = false; // the current file was read or written by this designer
    bool m_saved = false;
    bool m_mayClose = false;
    bool m_closing = false;
    QString m_errorLogFile;
    std::unique_ptr<TErrorHandlerScope> m_errorScope;
    QTreeWidgetItem *m_lastNode = nullptr;
    bool m_treeSelection = false;
    std::array<int, 8> m_chosenFont; // by FontPurpose; index 0 unused
    QWidget *m_macroTarget = nullptr;
    QList<QWidget *> m_macroTargets;
    QPoint m_insertPos;
    QList<TDesignerPage *> m_pages;
    QHash<QString, QTreeWidgetItem *> m_categories;
    TAddressPage *m_addressPage;
    TMacrosPage *m_macrosPage;
    TOptionsPage *m_optionsPage;

    QMenu *MainMenu_Datei;
    QAction *mNeu;
    QAction *mLaden;
    QAction *mSpeichern;
    QAction *mSpeichernUnter;
    std::array<QAction *, 5> mLastUsed;
    QAction *mBeenden;
    QLabel *m_insertPosLabel;
    QTimer *Timer1;
    QMenu *PopupMenu_Fonts;
    QMenu *PopupMenu_Macros;

    QTreeWidget *TreeView1;
    QPushButton *Button_DecPage;
    QLabel *StaticText_CurrentPage;
    QPushButton *Button_IncPage;
    QSpinBox *SpinEdit_LastPage;
    QLabel *Label_ZoomFaktor;
    QSlider *TrackBar_ZoomFaktor;
};
