#pragma once

#include <QDialog>
#include <QPoint>
#include <QStringList>

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class TPreviewPage;

// The preview of a page command list: one page at a time, zoom 10 .. 200 %, page choice,
// panning with the mouse. Zoom, position and size are kept per user (QSettings,
// "Dorwick' Billing": PrevWinZoom, PrevWinLeft, PrevWinTop, PrevWinHeight, PrevWinWidth).
class TForm_Preview : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_Preview(const QList<QStringList> &pages, QWidget *parent = nullptr);
    ~TForm_Preview() override;

    int PageIndex() const { return m_page; }
    int PageCount() const { return int(m_pages.size()); }
    int Zoom() const;
    QPoint PanOffset() const { return m_offset; }
    // The current page as drawn on screen.
    const QStringList &CurrentPageLines() const { return m_pages.at(m_page); }

    void SetPageIndex(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TPreviewPage;
    void zoomChanged(int value);
    void pageTextChanged();
    void pan(QPoint offset);
    void redraw();

    QList<QStringList> m_pages;
    int m_page = 0;
    QPoint m_offset;
    QPoint m_pressPoint;
    QPoint m_pressOffset;

    QLabel *Label_Seite;
    QSpinBox *SpinEdit_Seite;
    QLabel *Label_Von;
    QLabel *Label_Zoom;
    QLabel *Label_Prozent;
    QSlider *TrackBar_Zoom;
    TPreviewPage *Image_Seite;
    QPushButton *Button_OK;
};

// Shows the list modally and frees the window and its pages afterwards; result is 0, or
// PreviewEndsRun when the user closed it with Escape.
void ShowPreview(const QStringList &list, int &result);
// Makes the print engine's preview (DoPreview) use ShowPreview. The administration program
// calls it once at start.
void InstallPreviewHandler();
