#pragma once

// The property pages of the designer's tool window, one class each, in the order of the tree.
// Each page's code is in its own file: UDesignerPage<Name>.cpp.

#include "UDesignerPage.h"

#include <array>

class QCheckBox;
class QListWidget;
class QSlider;

// "Abstaende": line and paragraph distance.
class TDistancesPage : public TDesignerPage
{
    Q_OBJECT
public:
    explicit TDistancesPage(TForm2 &window);
    void Fill(TDesigner &d, const QString &element) override;

private:
    void setDistances();
    QLineEdit *LabeledEdit_LineDist;
    QLineEdit *LabeledEdit_ParaDist;
};

// "Schriftarten": the layout's font list.
class TFontsPage : public TDesignerPage
{
    Q_OBJECT
public:
    explicit TFontsPage(TForm2 &window);
    void Fill(TDesigner &d, const QString &element) override;

private:
    void refresh();
    void addFont();
    void removeFont();
    QListWidget *ListBox_Fonts;
};

// "Seitenlayout": the five layout flags.
class TPageLayoutPage : public TDesignerPage
{
    Q_OBJECT
public:
    explicit TPageLayoutPage(TForm2 &window);
    void Fill(TDesigner &d, const QString &element) override;

private:
    void ApplyPageSetup();
    std::array<QCheckBox *, 5> m_layoutBoxes; // in the document's flag order
};

// "Ersetzungsmakros": the list of replacement macros the text controls' popup offers.
class TMacrosPage : public TDesignerPage
{
    Q_OBJECT
public:
    explicit TMacrosPage(TForm2 &window);
    // The file's lines become the list; a file that cannot be read empties it.
    void LoadMacroList(const QString &path);
    void Button_ClearMacroListClick();
    QStringList Entries() const;

private:
    void Button_LoadMacroListClick();
    void Edit_SearchMacroChange();
    QLabel *Label_LoadedMacroList;
    QLineEdit *Edit_SearchMacro;
    QListWidget *ListBox_MacroList;
};

// "Anschrift": inserting the customer address block, and the block itself.
class TAddressPage : public TDesignerPage
{
    Q_OBJECT
public:
    explicit TAddressPage(TForm2 &window);
    void Fill(TDesigner &d, const QString &element) override;
    void ShowFont(int purpose, const QString &font) override;
    // "Einfügen" while there is no block, "Übernehmen" while there is one.
    void EnableButtons(const TDesigner &d);
    void SetDefaultPosition();

private:
    bool addressPosition(int &x, int &y);
    void insertAddress();
    void updateAddress();
    QLineEdit *LabeledEdit_Anschrift_PosX;
    QLineEdit *LabeledEdit_Anschrift_PosY;
    QLabel *Label_AnschriftFont;
    QLabel *Label_StandortFont;
    QPushButton *Button_InsertAnschrift;
    QPushButton *Button_UpdateAnschrift;
};

// "Tabelle": the invoice table's columns, subtotals and page margins.
class TTablePage : public TDesignerPage
{
    Q_OBJECT
public:
    explicit TTablePage(TForm2 &window);
    void Fill(TDesigner &d, const QString &element) override;
    void ShowFont(int purpose, const QString &font) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Button_ApplyTableClick();
    void SpinEdit_ColCountChange();
    void SpinEdit_CurrentColChange();
    QSpinBox *SpinEdit_ColCount;
    QSpinBox *SpinEdit_CurrentCol;
    QLineEdit *LabeledEdit_TableHeader1;
    QLineEdit *LabeledEdit_TableHeader2;
    QLineEdit *LabeledEdit_TableColType;
    QLineEdit *LabeledEdit_TableColWidth;
    QComboBox *ComboBox_TableColAlign;
    QLineEdit *LabeledEdit_TableColWrapWidth;
    QLineEdit *LabeledEdit_ZSNoRab;
    QLineEdit *LabeledEdit_ZSRab;
    QLabel *Label_TableFontHeader;
    QLabel *Label_TableFontArtikel;
    QLabel *Label_TableFontArtikelGroupHeader;
    QLineEdit *LabeledEdit_Page1Top;
    QLineEdit *LabeledEdit_Page1Bottom;
    QLineEdit *LabeledEdit_PageTop;
    QLineEdit *LabeledEdit_PageBottom;
};

// "Textfelder": inserting a single-line text.
class TTextFieldsPage : public TDesignerPage
{
    Q_OBJECT
public:
    explicit TTextFieldsPage(TForm2 &window);

private:
    void insertTextField();
    QLineEdit *LabeledEdit_TextField;
    QComboBox *ComboBox_TextFeldAlign;
    QComboBox *ComboBox_TextFeldPosCode;
};

// "Textbloecke": inserting a multi-line text.
class TTextBlocksPage : public TDesignerPage
{
    Q_OBJECT
public:
    explicit TTextBlocksPage(TForm2 &window);

private:
    void insertTextBlock();
    QPlainTextEdit *Memo_TextBlock;
    QComboBox *ComboBox_TextBlockPosCode;
};

// "Grafiken": inserting a bitmap.
class TGraphicsPage : public TDesignerPage
{
    Q_OBJECT
public:
    explicit TGraphicsPage(TForm2 &window);

private:
    void insertGraphic();
    QLineEdit *Edit_ImgWidth;
    QComboBox *ComboBox_GrafikPosCode;
};

// "Optionen": the grid, snapping to it and the arrow keys' step.
class TOptionsPage : public TDesignerPage
{
    Q_OBJECT
public:
    explicit TOptionsPage(TForm2 &window);
    void Fill(TDesigner &d, const QString &element) override;
    bool SnapToGrid() const { return m_snapToGrid; }
    int CursorStep() const { return m_cursorStep; }
    void SetGridBoxEnabled(bool enabled);
    // The step into its spin edit, held within 1 .. 99.
    void SetCursorStep(int step);
    // Grid size 20, grid not shown.
    void ApplyDefaults();

private:
    void TrackBar_RasterSizeChange(int size);
    void SpinEdit_CursorMoveRangeChange();
    QCheckBox *CheckBox_Raster;
    QSlider *TrackBar_RasterSize;
    QLabel *Label1;
    QCheckBox *CheckBox_AutoPosition;
    QSpinBox *SpinEdit_CursorMoveRange;
    bool m_snapToGrid = false;
    int m_cursorStep = 1;
};

// A text field element.
class TTextFieldPage : public TDesignerPage
{
    Q_OBJECT
public:
    explicit TTextFieldPage(TForm2 &window);
    void Fill(TDesigner &d, const QString &element) override;
    void ShowFont(int purpose, const QString &font) override;

private:
    void updateTextField();
    QLineEdit *LabeledEdit_AktTextFieldContent;
    QLineEdit *LabeledEdit_TextField_PosX;
    QLineEdit *LabeledEdit_TextField_PosY;
    QLineEdit *LabeledEdit_TextField_CharDiff;
    QLabel *Label_TextFeldFont;
    QComboBox *ComboBox_AktTextFeldAlign;
    QComboBox *ComboBox_AktTextFeldPosCode;
};

// A text block element.
class TTextBlockPage : public TDesignerPage
{
    Q_OBJECT
public:
    explicit TTextBlockPage(TForm2 &window);
    void Fill(TDesigner &d, const QString &element) override;
    void ShowFont(int purpose, const QString &font) override;

private:
    void updateTextBlock();
    QPlainTextEdit *Memo_TextBlockContent;
    QLineEdit *LabeledEdit_TextBlock_PosX;
    QLineEdit *LabeledEdit_TextBlock_PosY;
    QLineEdit *LabeledEdit_TextBlock_CharDiff;
    QLabel *Label_TextBlockFont;
    QComboBox *ComboBox_AktTextBlockPosCode;
};

// A graphic element.
class TGraphicPage : public TDesignerPage
{
    Q_OBJECT
public:
    explicit TGraphicPage(TForm2 &window);
    void Fill(TDesigner &d, const QString &element) override;

private:
    void updateGraphic();
    QLineEdit *LabeledEdit_GraphicField_PosX;
    QLineEdit *LabeledEdit_GraphicField_PosY;
    QLineEdit *LabeledEdit_GraphicField_Width;
    QComboBox *ComboBox_AktGrafikPosCode;
    QString m_newImageFile;
};
