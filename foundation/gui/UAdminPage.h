#pragma once

#include <QWidget>

// The content of one page of the administration window. The main window creates it inside
// its TabSheet (CreateAdminPage) and calls these hooks; a page reaches the database module,
// the settings stores, the rights and the prompter through the program-wide globals, so it
// can be created and tested without the main window.
class TAdminPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Once after the log-in, when rights, language and tariffs are known (the start-up's
    // loads and defaults of this page).
    virtual void StartUp() { }
    // The page was chosen, by the user or by a dispatcher.
    virtual void PageShown() { }
    // The database connection was made anew after it had been lost.
    virtual void Reconnected() { }
    // The logged-in user's own rights (UserRights) changed: the user editor saved them.
    // Pages whose lists follow the rights (the tariff lists) fill them again.
    virtual void RightsChanged() { }
};
