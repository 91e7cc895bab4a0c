#include "UDesignerOpen.h"

#include "UDesignerCanvas.h"
#include "UDesignerTools.h"
#include "UFEditorStart.h"
#include "UPrompter.h"
#include "UWindowPlacement.h"

#include <QFileInfo>
#include <QScreen>

namespace {
// Closes and frees both windows of an opening that failed, so that the designer no longer
// counts as open (Form1) and the next opening is not refused.
void discard(TForm2 *tools)
{
    tools->SetModified(false);
    tools->close();
    if (Form1) {
        delete Form1;
        Form1 = nullptr;
    }
}
} // namespace

bool OpenFormDesigner(const QString &fileOrEmpty)
{
    // Both windows belong to the main window, so that they stay above it while open.
    QWidget *owner = PrompterParent();
    // The tool window first: the canvas window's creation asks it for the new-layout defaults.
    auto *tools = new TForm2(owner);
    const bool canvasPlaced
        = DesignerSettings().contains(DesignerKeys::Settings + QLatin1Char('/') + DesignerKeys::PreviewLeft);
    TForm1 *canvas = nullptr;
    try {
        canvas = new TForm1(tools, owner);
        // An empty list entry names the program folder itself, which is no layout.
        if (!fileOrEmpty.isEmpty() && !QFileInfo(fileOrEmpty).isDir() && !tools->OpenLayout(fileOrEmpty)) {
            discard(tools);
            return false;
        }
    } catch (...) {
        if (!canvas)
            Form1 = nullptr;
        discard(tools);
        throw;
    }
    tools->show();
    FitOnScreen(tools);
    canvas->show();
    // The canvas opens beside the tool window, not over it, until the user has put it elsewhere.
    if (canvasPlaced)
        FitOnScreen(canvas);
    else
        PlaceBeside(canvas, tools);
    // The launcher stays on top: it moves to the screen's bottom right corner, off the two windows.
    if (Form_Formularoptionen && canvas->screen()) {
        QRect frame = Form_Formularoptionen->frameGeometry();
        frame.moveBottomRight(canvas->screen()->availableGeometry().bottomRight());
        Form_Formularoptionen->move(FitFrame(frame, canvas->screen()->availableGeometry()).topLeft());
    }
    return true;
}
