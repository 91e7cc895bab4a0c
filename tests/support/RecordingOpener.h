#pragma once

#include "UDesktopOpener.h"

#include <QList>
#include <QUrl>

// Records what the program would have opened with the desktop's programs, instead of opening
// it. Installs itself for its lifetime; `fail` makes every open fail.
class RecordingOpener : public TDesktopOpener
{
public:
    RecordingOpener() { SetDesktopOpener(this); }
    ~RecordingOpener() override { SetDesktopOpener(nullptr); }
    bool Open(const QUrl &url) override
    {
        opened << url;
        return !fail;
    }
    QList<QUrl> opened;
    bool fail = false;
};
