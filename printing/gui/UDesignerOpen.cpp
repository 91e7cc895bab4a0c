#include "UDesignerOpen.h"

#include "UDesignerCanvas.h"
#include "UDesignerTools.h"

#include <QFileInfo>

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
    // The tool window first: the canvas window's creation asks it for the new-layout defaults.
    auto *tools = new TForm2;
    TForm1 *canvas = nullptr;
    try {
        canvas = new TForm1(tools);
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
    canvas->show();
    return true;
}
