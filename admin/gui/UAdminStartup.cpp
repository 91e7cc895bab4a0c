#include "UAdminStartup.h"

#include "UAdmin_Arvelo.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UFirebirdEnv.h"
#include "UPrompter.h"
#include "UReKuPre.h"
#include "UStopSignals.h"
#include "UWindowPlacement.h"

#include <QApplication>

namespace {
// Releases the configuration and forgets the database module however the program ends,
// after the window (and its pages) are gone.
struct ProgramScope
{
    ~ProgramScope()
    {
        FreeConfig();
        DataModule_Hosp_Arvelo = nullptr;
    }
};
} // namespace

void ShowAdministrationWindow(TForm_AdminArvelo &window)
{
    if (window.StartMaximized()) {
        ShowMaximizedOnScreen(&window);
    } else {
        // At least the room its pages need, which its fixed minimum of 650 x 488 does not give.
        window.resize(window.size().expandedTo(window.minimumSizeHint()));
        window.show();
        FitOnScreen(&window);
    }
}

int RunAdministration(void (*onWindow)(TForm_AdminArvelo &))
{
    SelectFirebirdRuntime();
    // Invoice runs and reprints show their pages in the preview window of the printing library.
    InstallPreviewHandler();
    TDataModule_Hosp_Arvelo dataModule;
    DataModule_Hosp_Arvelo = &dataModule;
    const ProgramScope scope;
    TForm_AdminArvelo window;
    SetPrompterParent(&window);
    struct ParentScope
    {
        ~ParentScope() { SetPrompterParent(nullptr); }
    } parentScope;

    int rc = 0;
    if (!window.StartUp(&rc))
        return rc;
    if (onWindow)
        onWindow(window);
    if (StopRequested()) {
        window.CloseForStop();
        return 0;
    }
    ShowAdministrationWindow(window);
    rc = QApplication::exec();
    // However the loop ended, the window lets go of reader and database now.
    window.CloseForStop();
    return rc;
}
