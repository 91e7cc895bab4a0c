#include "UDesignerOpen.h"

#include "UDesignerCanvas.h"
#include "UDesignerLink.h"

#include <QFileInfo>
#include <QtGlobal>

namespace {
// Stands in for the tool window until it exists: the canvas alone, whose keys act on the
// element last clicked, closable by the window's own close box.
class TCanvasOnlyLink : public TDesignerLink
{
public:
    QString SelectedElementName() const override { return m_selected; }
    void SelectElementNode(const QString &name) override { m_selected = name; }
    void AddElementNode(const QString &name) override { m_selected = name; }
    void DeleteElementNode(const QString &name) override
    {
        if (m_selected == name)
            m_selected.clear();
    }
    void RefreshPropertyPage() override { }
    void SetModified(bool) override { }
    bool SnapToGrid() const override { return false; }
    int CursorStep() const override { return m_step; }
    bool MayClose() const override { return true; }
    void SetInsertionPosition(const QPoint &) override { }
    void SetPageControls(int, int) override { }
    void SetGridBoxEnabled(bool) override { }
    void ApplyNewLayoutDefaults() override { }
    void SetRecentFileCaptions(const QStringList &) override { }
    void SetCursorStepControl(int step) override { m_step = qBound(1, step, 100); }
    void SetZoomControl(int percent) override
    {
        if (Form1)
            Form1->ApplyZoom(qBound(20, percent, 200));
    }

private:
    QString m_selected;
    int m_step = 1;
};
} // namespace

void OpenFormDesigner(const QString &fileOrEmpty)
{
    auto *link = new TCanvasOnlyLink;
    auto *canvas = new TForm1(link);
    canvas->setWindowFlag(Qt::WindowCloseButtonHint);
    canvas->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(canvas, &QObject::destroyed, [link] { delete link; });
    // An empty list entry names the program folder itself, which is no layout.
    if (QFileInfo(fileOrEmpty).isFile()) {
        Designer->Clear();
        canvas->Redraw();
        Designer->LoadFromFile(fileOrEmpty);
        canvas->Redraw();
    }
    canvas->show();
}
