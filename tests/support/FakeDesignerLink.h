#pragma once

#include "UDesigner.h"
#include "UDesignerCanvas.h"
#include "UDesignerLink.h"

#include <QStringList>

// Stands in for the designer's tool window: a tree that is just the selected node's name,
// options the test sets, and a record of what the canvas asked for.
class FakeDesignerLink : public TDesignerLink
{
public:
    // The selected tree node when it is an element node; empty for a group node.
    QString selected;
    bool snap = false;
    int step = 1;
    bool mayClose = false;
    bool modified = false;
    bool gridBoxEnabled = false;
    int refreshes = 0;
    int zoom = 0;
    QPoint insertion;
    QStringList added, deleted, selectedNodes, recent;

    QString SelectedElementName() const override { return selected; }
    void SelectElementNode(const QString &name) override
    {
        selected = name;
        selectedNodes << name;
    }
    void AddElementNode(const QString &name) override
    {
        added << name;
        selected = name;
    }
    void DeleteElementNode(const QString &name) override
    {
        deleted << name;
        selected.clear();
    }
    void RefreshPropertyPage() override { ++refreshes; }
    void SetModified(bool m) override { modified = m; }
    bool SnapToGrid() const override { return snap; }
    int CursorStep() const override { return step; }
    bool MayClose() const override { return mayClose; }
    void SetInsertionPosition(const QPoint &p) override { insertion = p; }
    void SetPageControls(int, int) override { }
    void SetGridBoxEnabled(bool enabled) override { gridBoxEnabled = enabled; }
    // The fonts of a new layout, so that text fields have a size.
    void ApplyNewLayoutDefaults() override
    {
        for (const char *f : { "Arial;8;", "Arial;8;B", "Arial;8;U", "Arial;10;", "Arial;14;" })
            Designer->AddFont(QString::fromLatin1(f));
    }
    void SetRecentFileCaptions(const QStringList &captions) override { recent = captions; }
    void SetCursorStepControl(int s) override { step = s; }
    void SetZoomControl(int percent) override
    {
        zoom = percent;
        Form1->ApplyZoom(percent);
    }
};
