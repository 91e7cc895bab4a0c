/*
 * Routes every message box and file dialog of the program through one replaceable TPrompter.
 * Prompter() picks a prompter on each call: the one a test set with SetPrompter, else a console
 * prompter when Qt runs on the "offscreen" platform, else one that opens real QMessageBox and
 * QFileDialog windows. The real dialogs take their parent from DialogParent, which falls back to
 * the main window kept by SetPrompterParent. All three prompters are namespace statics;
 * SetPrompter only stores the pointer, so the caller keeps its prompter alive until it sets
 * nullptr again.
 */
#include "UPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

namespace {
// A QPointer becomes null when its widget is destroyed, so PrompterParent and DialogParent cannot
// hand out a deleted main window.
QPointer<QWidget> g_parent;

class TDialogPrompter : public TPrompter
{
public:
    void Message(const QString &text, Icon icon, const QString &title) override
    {
        QMessageBox box(boxIcon(icon), caption(title), text, QMessageBox::Ok, DialogParent());
        box.exec();
    }

    Answer Question(const QString &text, Buttons buttons, Icon icon, const QString &title) override
    {
        QMessageBox::StandardButtons std;
        // Maps the four button sets onto Qt's standard buttons; the box's result is mapped back
        // below.
        switch (buttons) {
        case Ok:
            std = QMessageBox::Ok;
            break;
        case OkCancel:
            std = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case YesNo:
            std = QMessageBox::Yes | QMessageBox::No;
            break;
        case YesNoCancel:
            std = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
        }
        QMessageBox box(boxIcon(icon), caption(title), text, std, DialogParent());
        // exec returns the standard button that closed the box. Anything other than Ok, Yes or No,
        // such as Cancel or a close by Escape, counts as Cancel, except in a Yes/No box, which has
        // no Cancel and so answers No.
        switch (box.exec()) {
        case QMessageBox::Ok:
            return AnswerOk;
        case QMessageBox::Yes:
            return AnswerYes;
        case QMessageBox::No:
            return AnswerNo;
        default:
            return buttons == YesNo ? AnswerNo : AnswerCancel;
        }
    }

    QString OpenFile(const QString &title, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(DialogParent(), title, dir, filter);
    }

    QString SaveFile(const QString &title, const QString &dir, const QString &filter) override
    {
        // The callers decide about overwriting and backups themselves.
        return QFileDialog::getSaveFileName(
            DialogParent(), title, dir, filter, nullptr, QFileDialog::DontConfirmOverwrite);
    }

    // The index counts the ";;"-separated filters from 1: with "A (*.a);;B (*.b)" and *filterIndex
    // 2 the dialog opens on "B (*.b)". An index out of range leaves the preset empty, and the
    // dialog picks its own.
    QString SaveFileFiltered(const QString &title, const QString &dir, const QString &filter, int *filterIndex) override
    {
        const QStringList filters = filter.split(QStringLiteral(";;"));
        QString selected;
        if (filterIndex && *filterIndex >= 1 && *filterIndex <= filters.size())
            selected = filters.at(*filterIndex - 1);
        const QString file = QFileDialog::getSaveFileName(
            DialogParent(), title, dir, filter, &selected, QFileDialog::DontConfirmOverwrite);
        // The index is written back only when a file was chosen and the dialog reports one of the
        // listed filters; a cancelled dialog leaves the caller's preset untouched.
        if (filterIndex && !file.isEmpty() && filters.contains(selected))
            *filterIndex = int(filters.indexOf(selected)) + 1;
        return file;
    }

private:
    static QMessageBox::Icon boxIcon(Icon icon)
    {
        switch (icon) {
        case Warning:
            return QMessageBox::Warning;
        case Error:
            return QMessageBox::Critical;
        case QuestionIcon:
            return QMessageBox::Question;
        default:
            return QMessageBox::Information;
        }
    }
    // An empty title falls back to the application's name, so no box appears without a caption.
    static QString caption(const QString &title) { return title.isEmpty() ? QApplication::applicationName() : title; }
};

// Without a screen nobody can answer a dialog: texts go to standard error, questions are
// answered with Cancel (No) and file dialogs with nothing, so the program never hangs.
class TConsolePrompter : public TPrompter
{
public:
    void Message(const QString &text, Icon, const QString &) override { print(text); }
    Answer Question(const QString &text, Buttons buttons, Icon, const QString &) override
    {
        print(text);
        // An Ok-only question has just one answer, AnswerOk; Yes/No gives No, and every set with
        // Cancel gives Cancel.
        return buttons == YesNo ? AnswerNo : buttons == Ok ? AnswerOk : AnswerCancel;
    }
    QString OpenFile(const QString &title, const QString &, const QString &) override
    {
        print(title);
        return QString();
    }
    QString SaveFile(const QString &title, const QString &, const QString &) override
    {
        print(title);
        return QString();
    }

private:
    static void print(const QString &text)
    {
        // Writes UTF-8 with a newline and flushes at once, so each text is on standard error
        // before the call returns.
        const QByteArray bytes = text.toUtf8() + '\n';
        fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        fflush(stderr);
    }
};

TDialogPrompter g_dialogs;
TConsolePrompter g_console;
TPrompter *g_prompter = nullptr;
} // namespace

// The choice is made again on each call, so SetPrompter takes effect at the next dialog.
TPrompter &Prompter()
{
    if (g_prompter)
        return *g_prompter;
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return g_console;
    return g_dialogs;
}

void SetPrompter(TPrompter *prompter)
{
    g_prompter = prompter;
}

void SetPrompterParent(QWidget *parent)
{
    g_parent = parent;
}

QWidget *PrompterParent()
{
    return g_parent;
}

// Consults the active modal widget first, then the active window, then the stored main window; the
// result may be null.
QWidget *DialogParent()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return g_parent;
}
