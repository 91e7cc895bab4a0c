#pragma once

#include <QString>

// Opens the layout designer (tool window and canvas window) on the layout file, or on a new
// layout when the name is empty. The caller has made sure that no designer is open (Form1).
// A layout that could not be loaded (its messages shown) opens nothing and gives false; the
// designer then does not count as open.
bool OpenFormDesigner(const QString &fileOrEmpty);
