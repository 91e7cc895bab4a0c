#pragma once

#include <QString>

// Opens the layout designer (tool window and canvas window) on the layout file, or on a new
// layout when the name is empty. The caller has made sure that no designer is open (Form1).
// A layout that could not be loaded (its messages shown) opens nothing and gives false; the
// designer then does not count as open.
bool OpenFormDesigner(const QString &fileOrEmpty);

// Before the main program ends: an open designer closes first, with one question (the save
// question when its layout has changes, else whether to close it). False when the user keeps
// it open; the program must then stay open too, so that the designer never outlives the main
// window and its database connection. The launcher goes with it. True when nothing was open.
bool CloseFormDesignerForExit();
