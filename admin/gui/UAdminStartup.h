#pragma once

class TForm_AdminArvelo;

// The whole administration program: database module, main window and its start-up, message
// loop. Returns the exit code. onWindow, when given, sees the window once it is started
// (the program entry hooks the stop signals there).
int RunAdministration(void (*onWindow)(TForm_AdminArvelo &) = nullptr);

// Shows the started window as the program does: maximised when [Admin] isMaximized says so
// (also without a window manager), else at its own size, whole on the screen.
void ShowAdministrationWindow(TForm_AdminArvelo &window);
