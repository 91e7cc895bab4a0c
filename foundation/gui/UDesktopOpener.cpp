/*
 * Holds the opener that help topics and web addresses are opened with: the desktop's, unless a
 * test set a pointer of its own.
 */
#include "UDesktopOpener.h"

#include "UCfg.h"
#include "UHelpFile.h"

#include <QDesktopServices>

namespace {
class TSystemOpener : public TDesktopOpener
{
public:
    bool Open(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

TSystemOpener g_system;
TDesktopOpener *g_opener = nullptr;
} // namespace

TDesktopOpener &DesktopOpener()
{
    return g_opener ? *g_opener : g_system;
}

void SetDesktopOpener(TDesktopOpener *opener)
{
    g_opener = opener;
}

bool OpenHelpTopic(int context)
{
    const QUrl topic = HelpTopicFromFile(ProgramDir() + QLatin1String(HelpFileName), context, ProgramDir());
    // An invalid URL means the help file named no topic, and then nothing is opened.
    return topic.isValid() && DesktopOpener().Open(topic);
}
