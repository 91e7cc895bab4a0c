#pragma once

#include "UMandantForm.h"

// Tells the user of a failed log-in through the program's prompter, so that the message
// box is answered like every other one (and by tests).
class TCfgLoginPrompter : public TLoginPrompter
{
public:
    void ShowError(QWidget *parent, const QString &text) override;
};

// The whole program: connection, configuration, log-in, window. Returns the exit code.
int RunConfigurator();
