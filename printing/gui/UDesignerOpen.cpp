#include "UDesignerOpen.h"

#include "UDesignerCanvas.h"
#include "UDesignerTools.h"

#include <QFileInfo>

void OpenFormDesigner(const QString &fileOrEmpty)
{
    // The tool window first: the canvas window's creation asks it for the new-layout defaults.
    auto *tools = new TForm2;
    auto *canvas = new TForm1(tools);
    // An empty list entry names the program folder itself, which is no layout.
    if (!fileOrEmpty.isEmpty() && !QFileInfo(fileOrEmpty).isDir())
        tools->OpenLayout(fileOrEmpty);
    tools->show();
    canvas->show();
}
