#pragma once

#include <QString>

class QChart;
class QPagedPaintDevice;

// Paints the chart on one landscape page of the device with margins of 5 mm, laid out at a
// screen-like size and scaled to the page (vector output on a PDF or printer).
bool PrintChartOn(QChart *chart, QPagedPaintDevice &device);

// "Drucken" of a chart page: the current printer, or the PDF file a test set.
bool PrintChart(QChart *chart);
// An empty file brings back the printer.
void SetChartPrintFile(const QString &pdfFile);
