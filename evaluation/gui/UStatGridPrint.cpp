/*
 * Draws a statistics result as a framed table on a paged device. PrintStatGridOn reads the first
 * row, opens a QPainter and hands both to TGridPainter, whose Print draws the header lines, the
 * title row and one framed row per result row, breaking pages near the bottom. PointsToDevice
 * turns sizes in points into device pixels, at the scale 0.75 for cells and fonts. The painter
 * tracks the vertical position, the page number and the count of printed rows, and the result
 * source moves only through Next.
 */
#include "UStatGridPrint.h"

#include "UPrintDevice.h"
#include "UStatExport.h"
#include "UStatResultModel.h"

#include <algorithm>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>

int PointsToDevice(double points, double dpi, double scale)
{
    // Points are 1/72 inch: 20 points at 96 dpi and scale 1 give 26.67, which rounds to 27.
    return int(RoundHalfEven(points * dpi / 72.0 * scale));
}

namespace {
constexpr double Scale = 0.75;

class TGridPainter
{
public:
    TGridPainter(QPainter &p, QPagedPaintDevice &device, const TStatGridLayout &layout)
        : m_p(p)
        , m_device(device)
        , m_layout(layout)
    {
        const double dpiX = device.logicalDpiX();
        const double dpiY = device.logicalDpiY();
        // The margins use full scale plus one pixel, e.g. 28 pixels on the left at 96 dpi; only
        // the cell sizes and the inset use Scale.
        m_x0 = PointsToDevice(20, dpiX, 1) + 1;
        m_y0 = PointsToDevice(30, dpiY, 1) + 1;
        m_inset = PointsToDevice(3, dpiX, Scale);
        for (int w : layout.ColumnWidths)
            m_widths.append(PointsToDevice(w + 1, dpiX, Scale));
        m_rowHeight = PointsToDevice(layout.RowHeight + 1, dpiY, Scale);
        m_titleHeight = PointsToDevice(layout.TitleHeight + 1, dpiY, Scale);
        m_pageWidth = device.width();
        m_pageHeight = device.height();
        m_font = layout.Font;
        const double size = layout.Font.pointSizeF() > 0 ? layout.Font.pointSizeF() : 9;
        // A font without a point size counts as 9 points; 9/0.72*0.75 = 9.375 truncates to 9, and
        // the size is never below 1.
        m_font.setPointSize(std::max(1, int(std::trunc(size / 0.72 * Scale))));
        m_p.setFont(m_font);
        QPen pen(Qt::black);
        pen.setWidth(1);
        m_p.setPen(pen);
    }

    void Header()
    {
        if (m_layout.HeaderLines.isEmpty())
            return;
        QFont bold = m_font;
        bold.setPointSize(10);
        bold.setBold(true);
        m_p.setFont(bold);
        for (const QString &line : m_layout.HeaderLines) {
            // Each header line first moves down by one title height, so its baseline sits that far
            // below the line before; two more title heights separate the header from the table.
            m_y += m_titleHeight;
            m_p.drawText(QPoint(m_x0, m_y), line);
        }
        m_y += 2 * m_titleHeight;
        m_p.setFont(m_font);
    }

    void Titles()
    {
        m_p.drawText(QPoint(300, 200), m_layout.ScriptName);
        Row(m_layout.Titles, m_titleHeight, QColor(Qt::lightGray), nullptr);
    }

    void Row(const QStringList &texts, int height, const QColor &fill, const QList<bool> *right)
    {
        int x = m_x0;
        for (int c = 0; c < m_widths.size(); ++c) {
            // Each cell is two pixels wider and taller than the step to the next, so the frames of
            // neighbouring cells overlap.
            const QRect cell(x, m_y, m_widths.at(c) + 2, height + 2);
            m_p.fillRect(cell, fill);
            m_p.drawRect(cell);
            const QRect inner = cell.adjusted(m_inset, 1, -m_inset, -2);
            // A column beyond the alignment list, or a null list as for the titles, is left
            // aligned; texts.value gives an empty string for a missing column.
            const bool r = right && c < right->size() && right->at(c);
            m_p.drawText(inner, Qt::TextSingleLine | Qt::AlignVCenter | (r ? Qt::AlignRight : Qt::AlignLeft),
                texts.value(c));
            x += m_widths.at(c);
        }
        m_y += height;
    }

    void Footer()
    {
        m_p.drawText(QPoint(300, m_pageHeight - 200), m_layout.Footer);
        m_p.drawText(QPoint(m_pageWidth - 300, m_pageHeight - 250), QStringLiteral("Seite %1").arg(m_page));
    }

    bool Print(TStatResultSource &rows, bool firstRowRead, QString *error)
    {
        m_y = m_y0;
        Header();
        Titles();
        const int cols = int(m_widths.size());
        QStringList texts;
        // firstRowRead means rows already stands on a row, so the loop draws before it calls Next.
        bool have = firstRowRead;
        while (have) {
            // The break is tested before each row, so a page ends only when another row is
            // waiting; later pages repeat the titles but not the header lines.
            if (m_y >= m_pageHeight - 400) {
                Footer();
                ++m_page;
                if (!m_device.newPage()) {
                    if (error)
                        *error = QStringLiteral("Fehler: Neue Seite nicht möglich");
                    return false;
                }
                m_y = m_y0;
                Titles();
            }
            texts.clear();
            for (int c = 0; c < cols; ++c)
                texts.append(TStatResultModel::DisplayText(rows.Value(c)));
            Row(texts, m_rowHeight, QColor(Qt::white), &m_layout.RightAligned);
            ++m_rows;
            have = rows.Next();
        }
        if (!rows.Error().isEmpty()) {
            // The paper itself says that it lacks the rest.
            const QString failed = QStringLiteral("Der Ausdruck ist unvollständig: Zeile %1 des Ergebnisses konnte "
                                                  "nicht gelesen werden (Fehler: %2).")
                                       .arg(m_rows + 1)
                                       .arg(rows.Error());
            // The failure text needs room for about four rows. If less space remains, a new page
            // is started; if that fails, the text goes on the current page.
            if (m_y + 4 * m_rowHeight >= m_pageHeight - 400) {
                Footer();
                ++m_page;
                if (m_device.newPage())
                    m_y = m_y0;
            }
            QFont bold = m_font;
            bold.setBold(true);
            m_p.setFont(bold);
            m_y += m_rowHeight;
            m_p.drawText(QRect(m_x0, m_y, std::max(1, m_pageWidth - 2 * m_x0), std::max(4 * m_rowHeight, m_pageHeight - 400 - m_y)),
                Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, failed);
            m_p.setFont(m_font);
            Footer();
            if (error)
                *error = QStringLiteral("Fehler: ") + failed;
            return false;
        }
        Footer();
        return true;
    }

    int Pages() const { return m_page; }

private:
    QPainter &m_p;
    QPagedPaintDevice &m_device;
    const TStatGridLayout &m_layout;
    QFont m_font;
    QList<int> m_widths;
    int m_x0 = 0, m_y0 = 0, m_inset = 0, m_rowHeight = 0, m_titleHeight = 0;
    int m_pageWidth = 0, m_pageHeight = 0;
    int m_y = 0;
    int m_page = 1;
    int m_rows = 0;
};
} // namespace

bool PrintStatGridOn(
    QPagedPaintDevice &device, const TStatGridLayout &layout, TStatResultSource &rows, QString *error, int *pages)
{
    // The first row is read before the painter begins, so an empty or unreadable result starts no
    // print job.
    if (!rows.Next()) {
        if (error)
            *error = rows.Error().isEmpty() ? QStringLiteral("Keine Ergebnis Daten vorhanden")
                                            : QStringLiteral("Fehler: ") + rows.Error();
        return false;
    }
    QPainter p;
    if (!p.begin(&device)) {
        if (error)
            *error = QStringLiteral("Fehler: Der Druck konnte nicht beginnen");
        return false;
    }
    TGridPainter grid(p, device, layout);
    const bool printed = grid.Print(rows, true, error);
    if (pages)
        *pages = grid.Pages();
    // A print that lacks rows still ends its job, with the failure on its last page.
    if (!p.end() && printed) {
        if (error)
            *error = QStringLiteral("Fehler: Der Druck konnte nicht abgeschlossen werden");
        return false;
    }
    return printed;
}
