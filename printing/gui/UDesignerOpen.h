#pragma once

#include <QString>

// Opens the layout designer (tool window and canvas window) on the layout file, or on a new
// layout when the name is empty. The caller has made sure that no designer is open (Form1).
void OpenFormDesigner(const QString &fileOrEmpty);
