#pragma once

#include <QString>

class TStatResultSource;

// Writes the result as a workbook with the one sheet "Statistik": the field names, then a
// row per record; texts as strings (so "0815" keeps its zero), numbers as numbers, dates and
// timestamps as dates, NULL as an empty cell, column widths from the content. Rows are
// streamed to disk as they are read. False with "Fehler: " + the reason.
bool ExportXlsx(TStatResultSource &src, const QString &fileName, QString *error = nullptr);
