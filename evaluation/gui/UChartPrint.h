#pragma once

#include <QString>

class QChart;
class QPagedPaintDevice;

// Paints the chart on one landscape page of the device with margins of 5 mm, laid out at a
// screen-like size and scaled to the page (vector output on a PDF or printer).
bool PrintChartOn(QChart *chart, QPagedPaintDevice &device);

// "Drucken" of a chart page: the print queue of the settings, or the PDF file a test set.
// Without any printer the page goes to a new PDF file and the user is told where; a failure
// is reported to the user.
bool PrintChart(QChart *chart);
// An empty file brings back the printer.
void SetChartPrintFile(const QString &pdfFile);
