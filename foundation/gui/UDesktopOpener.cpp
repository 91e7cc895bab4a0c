#include "UDesktopOpener.h"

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
