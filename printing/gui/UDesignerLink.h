#pragma once

#include <QPoint>
#include <QSettings>
#include <QString>
#include <QStringList>

class TDesigner;
class TForm1;
class TForm2;

// The layout designer is two windows: the canvas window TForm1 ("Formularvorschau",
// UDesignerCanvas.h), which shows the sheet and moves elements with mouse and keys, and the
// tool window TForm2 ("quorFDesigner"), which keeps the element tree, the property pages,
// the modified mark, the options and the files.
//
// Globals, each null while its window is not open:
// - Form1: set by TForm1's constructor, so the tool window may call it while the canvas is
//   still being made; the destructor clears it. The designer counts as open while Form1 is
//   set. The tool window closes the canvas (after allowing it, see MayClose) and then frees
//   it and sets Form1 to null.
// - Form2: the tool window; defined and kept by the tool window's unit.
// - Designer: the layout document; made by TForm1 before it asks anything of the tool
//   window, freed and set to null when the canvas window closes.
extern TForm1 *Form1;
extern TForm2 *Form2;
extern TDesigner *Designer;

// What the canvas window asks of the tool window. TForm2 implements it; tests use a double.
class TDesignerLink
{
public:
    virtual ~TDesignerLink() = default;

    // The element tree. An element node has a parent and no children; its text is the
    // element's name ("Textfeld_3", "Anschrift", ...).
    // Name of the selected node when it is an element node, else empty.
    virtual QString SelectedElementName() const = 0;
    // Selects the node of that name (nothing when there is none) and shows its property
    // page. The tree-selection flag is cleared first: the canvas has already set the
    // document's selection, which the page must not change.
    virtual void SelectElementNode(const QString &name) = 0;
    // Adds a node of that name under the parent of the selected node and selects it.
    virtual void AddElementNode(const QString &name) = 0;
    virtual void DeleteElementNode(const QString &name) = 0;
    // Fills and shows the property page of the selected node again (positions moved).
    virtual void RefreshPropertyPage() = 0;

    // The modified mark of the layout.
    virtual void SetModified(bool modified) = 0;

    // Options of the page "Optionen" besides the grid shown and its size, which the tool
    // window keeps in the document (TDesigner::GridShown, TDesigner::GridSize).
    // "Automatische Ausrichtung am Raster".
    virtual bool SnapToGrid() const = 0;
    // Arrow-key step in tenths of a millimetre, 1 .. 100.
    virtual int CursorStep() const = 0;

    // Set while the tool window closes itself: only then may the canvas window close.
    virtual bool MayClose() const = 0;

    // The last mouse release on the canvas, in tenths of a millimetre of the page: the
    // insertion position of new elements, shown in the tool window's status bar.
    virtual void SetInsertionPosition(const QPoint &tenthMm) = 0;

    // Set-up by the canvas window's creation, in this order.
    // Last page and current page into the page bar (spin edit and current-page text).
    virtual void SetPageControls(int lastPage, int currentPage) = 0;
    // "Zeige Raster": enabled at creation; disabled and unchecked when the canvas closes.
    virtual void SetGridBoxEnabled(bool enabled) = 0;
    // The new-layout defaults applied to the document (grid, distances, margins, flags,
    // fonts, macro list, every page shown once).
    virtual void ApplyNewLayoutDefaults() = 0;
    // Captions of the five recent-file entries ("<leer>" for an empty one).
    virtual void SetRecentFileCaptions(const QStringList &captions) = 0;
    // The arrow-key step into its spin edit (the tool window clamps it).
    virtual void SetCursorStepControl(int step) = 0;
    // The zoom into its track bar, which applies it (TForm1::ApplyZoom) and shows it.
    virtual void SetZoomControl(int percent) = 0;
};

// The designer's values per user, QSettings "quorFDesigner" (the registry key
// "Software\quorFDesigner"): group "Settings" with CursorMovePos, Zoom, Preview_Left,
// Preview_Top, Preview_Width, Preview_Height; group "LastUsed" with LastUsed0 .. LastUsed4.
inline QSettings DesignerSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quorFDesigner"));
}

namespace DesignerKeys {
inline const QString Settings = QStringLiteral("Settings");
inline const QString LastUsed = QStringLiteral("LastUsed");
inline const QString CursorMovePos = QStringLiteral("CursorMovePos");
inline const QString Zoom = QStringLiteral("Zoom");
inline const QString PreviewLeft = QStringLiteral("Preview_Left");
inline const QString PreviewTop = QStringLiteral("Preview_Top");
inline const QString PreviewWidth = QStringLiteral("Preview_Width");
inline const QString PreviewHeight = QStringLiteral("Preview_Height");
inline const QString Empty = QStringLiteral("<leer>");
constexpr int RecentCount = 5;
// "LastUsed0" .. "LastUsed4"
inline QString LastUsedKey(int i)
{
    return QStringLiteral("LastUsed%1").arg(i);
}
} // namespace DesignerKeys
