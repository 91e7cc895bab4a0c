#pragma once

#include <QString>

class QWidget;

// Every message box and file dialog of the window programs goes through the prompter, so
// that tests answer them and read their texts. Filters use Qt's form
// ("Konfigurationen (*.cfg);;Alle Dateien (*.*)").
class TPrompter
{
public:
    enum Icon { Information, Warning, Error, QuestionIcon };
    enum Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum Answer { AnswerOk, AnswerCancel, AnswerYes, AnswerNo };

    virtual ~TPrompter() = default;

    // A message with only an OK button.
    virtual void Message(const QString &text, Icon icon = Information, const QString &title = QString()) = 0;
    // A question; closing the box any other way answers Cancel (or No without a Cancel button).
    virtual Answer Question(
        const QString &text, Buttons buttons, Icon icon = QuestionIcon, const QString &title = QString())
        = 0;
    // The chosen file, or the empty text when the dialog was cancelled.
    virtual QString OpenFile(const QString &title, const QString &dir, const QString &filter) = 0;
    virtual QString SaveFile(const QString &title, const QString &dir, const QString &filter) = 0;
    // A save dialog whose choice of filter matters: *filterIndex (1-based, as the filters are
    // listed) comes in as the preset and goes out as the user's choice.
    virtual QString SaveFileFiltered(const QString &title, const QString &dir, const QString &filter, int *filterIndex)
    {
        Q_UNUSED(filterIndex);
        return SaveFile(title, dir, filter);
    }

    bool Confirm(const QString &text, const QString &title = QString())
    {
        return Question(text, OkCancel, QuestionIcon, title) == AnswerOk;
    }
};

// The prompter in force: the real dialogs unless a test set its own.
TPrompter &Prompter();
// Replaces the prompter (not owned); nullptr brings back the real dialogs.
void SetPrompter(TPrompter *prompter);
// The program's main window, parent of the real dialogs when no window of the program is
// active; may be null.
void SetPrompterParent(QWidget *parent);
QWidget *PrompterParent();
// The window a dialog opened now belongs to: the active modal dialog, else the active window
// (a designer window, say, so that the dialog does not raise the main window over it), else
// the main window.
QWidget *DialogParent();
