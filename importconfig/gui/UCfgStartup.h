#pragma once

#include "UMandantForm.h"

// Tells the user of a failed log-in through the program's prompter, so that the message
// box is answered like every other one (and by tests).
class TCfgLoginPrompter : public TLoginPrompter
{
public:
    void ShowError(QWidget *parent, const QString &text) override;
};

class TForm_quorPBXAdmin;

// Shows the window at the size and place the user left it (else its own), whole on the screen.
void ShowConfiguratorWindow(TForm_quorPBXAdmin &window);
// Keeps the window's size and place for the next start.
void KeepConfiguratorPlacement(const TForm_quorPBXAdmin &window);

// The whole program: connection, configuration, log-in, window. Returns the exit code.
int RunConfigurator();
