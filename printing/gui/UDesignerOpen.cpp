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
        if (fileOrEmpty.isEmpty() || QFileInfo(fileOrEmpty).isDir()) {
            // A new layout.
        } else if (!QFileInfo::exists(fileOrEmpty)) {
            // A layout the tariff names but nobody made yet: the new layout takes its name.
            tools->StartNewFile(fileOrEmpty);
        } else if (!tools->OpenLayout(fileOrEmpty)) {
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

bool CloseFormDesignerForExit()
{
    if (Form2) {
        if (!Form2->Modified()
            && Prompter().Question(QStringLiteral("Der Formulareditor ist noch geöffnet. Soll er geschlossen und das "
                                                  "Programm beendet werden?"),
                   TPrompter::YesNo, TPrompter::QuestionIcon)
                != TPrompter::AnswerYes)
            return false;
        // With changes the tool window asks its own save question; a cancelled or failed save
        // keeps it open.
        if (!Form2->close())
            return false;
    } else if (Form1) {
        // A canvas without its tool window cannot be closed by the user: it goes with the program.
        delete Form1;
        Form1 = nullptr;
    }
    if (Form_Formularoptionen)
        Form_Formularoptionen->Button_CloseFormDetailsClick();
    return true;
}
