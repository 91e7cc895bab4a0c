#pragma once

#include <QUrl>

// Opens a file or web address with the desktop's program for it (help topics, the product's
// web page). Tests replace it to see what would have been opened.
class TDesktopOpener
{
public:
    virtual ~TDesktopOpener() = default;
    // False when nothing could be opened.
    virtual bool Open(const QUrl &url) = 0;
};

// The opener in force: the desktop's unless a test set its own.
TDesktopOpener &DesktopOpener();
// Replaces the opener (not owned); nullptr brings back the desktop's.
void SetDesktopOpener(TDesktopOpener *opener);

// Opens the topic of a help context from the program's help file (F1) with the opener in
// force; false when the file names no topic for it or nothing could be opened.
bool OpenHelpTopic(int context);
