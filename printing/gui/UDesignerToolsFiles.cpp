// The menu "Datei" of the designer's tool window: new, open, save, save as, the recently used
// files and closing with the save question.

#include "UCfg.h"
#include "UDesigner.h"
#include "UDesignerCanvas.h"
#include "UDesignerFiles.h"
#include "UDesignerTools.h"
#include "UErrorHandlers.h"
#include "UPrompter.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

namespace {
// Asked when the designer window closes and when a recently used file is chosen while changes are
// pending.
const QString SaveQuestion
    = QStringLiteral("Es liegen noch Änderungen vor! Wollen Sie diese vor dem Beenden speichern?");
// Asked before "new" and "open" replace a layout that has unsaved changes.
const QString NewQuestion = QStringLiteral("Mögliche Änderungen gehen verloren! Wollen Sie Speichern?");
const QString NotSaved = QStringLiteral("Das Formular wurde nicht gespeichert. Beenden der Anwendung abgebrochen!");
const QString FormFilter = QStringLiteral("Formulardateien (*.form)");
const QString FormSuffix = QStringLiteral("form");
const QString OverwriteQuestion
    = QStringLiteral("Die eine Datei mit diesem Namen existiert bereits. Soll diese überschrieben werden?");

// A layout file that is not there (deleted, renamed, on a share that is not connected): said,
// and nothing is opened, so that its name is not taken for a layout it never held.
bool layoutMissing(const QString &path)
{
    // isFile is false for a directory as well as for a path that does not exist, so both count as
    // missing.
    if (QFileInfo(path).isFile())
        return false;
    Prompter().Message(QStringLiteral("Die Formulardatei ist nicht vorhanden:\r\n%1\r\n\r\nSie wurde gelöscht, "
                                      "umbenannt oder liegt auf einem nicht verbundenen Laufwerk. Es wurde nichts "
                                      "geöffnet.")
                           .arg(path),
        TPrompter::Error);
    return true;
}
} // namespace

void TForm2::closeEvent(QCloseEvent *event)
{
    // Once a close has passed the question below, a further close event is accepted without asking
    // again.
    if (m_closing) {
        event->accept();
        return;
    }
    if (m_modified) {
        switch (Prompter().Question(SaveQuestion, TPrompter::YesNoCancel, TPrompter::Warning)) {
        case TPrompter::AnswerYes:
            // This is the "save as" path with its file dialog: cancelling the dialog, refusing the
            // overwrite or a failed save leaves m_saved false, and the close is refused.
            Formularspeichern1Click();
            if (!m_saved) {
                Prompter().Message(NotSaved, TPrompter::Error);
                event->ignore();
                return;
            }
            break;
        case TPrompter::AnswerNo:
            break;
        // Cancel, and any other answer, keeps the window open with its changes.
        default:
            event->ignore();
            return;
        }
    }
    m_closing = true;
    m_mayClose = true;
    // The timer is stopped and the canvas window is closed and deleted before the event is
    // accepted, so neither outlives this window.
    Timer1->stop();
    if (Form1) {
        TForm1 *canvas = Form1;
        canvas->close();
        delete canvas;
        Form1 = nullptr;
    }
    // The main window handles unhandled errors again.
    m_errorScope.reset();
    event->accept();
    // The global is cleared only when it still points at this window, so that a newer designer
    // window stays registered.
    if (Form2 == this)
        Form2 = nullptr;
    // Deferred deletion: the object must survive until the close event has been handled.
    deleteLater();
}

// Leaves m_currentFile and m_modified as they are; every caller sets them itself.
void TForm2::resetToNewLayout()
{
    if (Designer)
        Designer->Clear();
    removeElementNodes();
    ApplyNewLayoutDefaults();
    RedrawCanvas();
}

bool TForm2::OpenLayout(const QString &path)
{
    // A missing file or no designer returns false before anything is cleared, so the layout on
    // screen stays untouched.
    if (!Designer || layoutMissing(path))
        return false;
    // The old layout and its element nodes go before loading, so nothing of it mixes with the
    // file's content.
    Designer->Clear();
    removeElementNodes();
    RedrawCanvas();
    Designer->LoadFromFile(path);
    if (Designer->LoadStopped()) {
        // What was read is only part of the file: a save must not overwrite the file with it.
        resetToNewLayout();
        // Without a file name, a plain save later goes through the "save as" dialog instead of the
        // file that was read only in part.
        m_currentFile.clear();
        m_modified = false;
        Timer1Timer();
        return false;
    }
    RedrawCanvas();
    showEveryPageOnce();
    addElementNodes();
    m_currentFile = path;
    // Marks the file as read from disk, so a plain save writes it without the overwrite question.
    m_currentFileRead = true;
    m_modified = false;
    Timer1Timer();
    return true;
}

// Names a file without reading it. With m_currentFileRead false, the first plain save asks before
// overwriting a file that exists by then.
void TForm2::StartNewFile(const QString &path)
{
    m_currentFile = path;
    m_currentFileRead = false;
    m_modified = false;
    Timer1Timer();
}

void TForm2::Designerzurcksetzen1Click()
{
    // Cancel, and a "yes" whose save did not happen, keep the layout and its changes but forget
    // the file name. A later plain save then asks for a name.
    if (m_modified) {
        const TPrompter::Answer answer = Prompter().Question(NewQuestion, TPrompter::YesNoCancel, TPrompter::Warning);
        if (answer == TPrompter::AnswerYes) {
            Formularspeichern1Click();
            if (!m_saved) {
                m_currentFile.clear();
                return;
            }
        } else if (answer != TPrompter::AnswerNo) {
            m_currentFile.clear();
            return;
        }
    }
    resetToNewLayout();
    m_currentFile.clear();
    m_modified = false;
    Timer1Timer();
}

void TForm2::Formularladen1Click()
{
    if (m_modified) {
        const TPrompter::Answer answer = Prompter().Question(NewQuestion, TPrompter::YesNoCancel, TPrompter::Warning);
        if (answer == TPrompter::AnswerYes) {
            Formularspeichern1Click();
            if (!m_saved)
                return;
            resetToNewLayout();
            m_currentFile.clear();
            m_modified = false;
            Timer1Timer();
        } else if (answer != TPrompter::AnswerNo) {
            return;
        }
        // No: the unsaved layout stays until a file has been chosen, so that cancelling the
        // dialog loses nothing.
    }
    // The dialog starts in the folder of the current file, or in the program folder when there is
    // none.
    const QString dir = m_currentFile.isEmpty() ? ProgramDir() : QFileInfo(m_currentFile).absolutePath();
    QString path = Prompter().OpenFile(QStringLiteral("Formulardatei laden..."), dir, FormFilter);
    if (path.isEmpty())
        return;
    // The suffix is added only when the name has none and does not exist as typed. "abc" becomes
    // "abc.form", while "abc.txt" or an existing "abc" stays as it is.
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path))
        path += QLatin1Char('.') + FormSuffix;
    OpenLayout(path);
}

void TForm2::Formularspeichern1Click()
{
    // Cleared first, so that each early return below reports "not saved" to callers such as
    // closeEvent.
    m_saved = false;
    if (!Designer)
        return;
    const QString dir = m_currentFile.isEmpty() ? ProgramDir() : QFileInfo(m_currentFile).absolutePath();
    QString path = Prompter().SaveFile(QStringLiteral("Formulardatei speichern unter..."), dir, FormFilter);
    if (path.isEmpty())
        return;
    // Here the suffix is added whenever it is missing, e.g. "Rechnung" becomes "Rechnung.form".
    // The overwrite question then checks the name with the suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + FormSuffix;
    if (QFileInfo::exists(path)
        && Prompter().Question(OverwriteQuestion, TPrompter::YesNo, TPrompter::Warning) != TPrompter::AnswerYes)
        return;
    // A failed save has told the user; the layout stays unsaved.
    if (Designer->SaveToFile(path) != 0)
        return;
    m_saved = true;
    m_currentFile = path;
    m_currentFileRead = true;
    m_modified = false;
    Timer1Timer();
    updateRecentFiles();
}

void TForm2::Formularspeichern2Click()
{
    // With no file name yet, a plain save is the same as "save as".
    if (m_currentFile.isEmpty()) {
        Formularspeichern1Click();
        return;
    }
    m_saved = false;
    if (!Designer)
        return;
    // A file named but never read (a new layout of the launcher) may have been made meanwhile.
    if (!m_currentFileRead && QFileInfo::exists(m_currentFile)
        && Prompter().Question(OverwriteQuestion, TPrompter::YesNo, TPrompter::Warning) != TPrompter::AnswerYes)
        return;
    if (Designer->SaveToFile(m_currentFile) != 0)
        return;
    m_saved = true;
    m_currentFileRead = true;
    m_modified = false;
    Timer1Timer();
    updateRecentFiles();
}

void TForm2::Beenden1Click()
{
    close();
}

// Always returns RecentCount entries; a key that is not set yields DesignerKeys::Empty.
QStringList TForm2::RecentFiles()
{
    const QSettings s = DesignerSettings();
    QStringList files;
    for (int i = 0; i < DesignerKeys::RecentCount; ++i)
        files << s.value(DesignerKeys::LastUsed + QLatin1Char('/') + DesignerKeys::LastUsedKey(i), DesignerKeys::Empty)
                     .toString();
    return files;
}

void TForm2::updateRecentFiles()
{
    const QStringList before = RecentFiles();
    const QStringList after = DesignerFiles::AddRecentFile(before, m_currentFile);
    // Settings are written only when the list changed. after.value(i) gives an empty string for
    // positions past the end of a shorter list.
    if (after != before) {
        QSettings s = DesignerSettings();
        for (int i = 0; i < DesignerKeys::RecentCount; ++i)
            s.setValue(DesignerKeys::LastUsed + QLatin1Char('/') + DesignerKeys::LastUsedKey(i), after.value(i));
    }
    // The captions come from the settings as read back, not from the list computed above.
    SetRecentFileCaptions(RecentFiles());
}

void TForm2::LastUsedClick(int index)
{
    // An index outside the list yields Empty, and nothing happens.
    const QString file = RecentFiles().value(index, DesignerKeys::Empty);
    // The file is checked before the save question, so nobody is asked to save for a file that
    // then cannot be opened.
    if (file == DesignerKeys::Empty || !Designer || layoutMissing(file))
        return;
    if (m_modified) {
        const TPrompter::Answer answer = Prompter().Question(SaveQuestion, TPrompter::YesNoCancel, TPrompter::Warning);
        if (answer == TPrompter::AnswerYes) {
            Formularspeichern1Click();
            if (!m_saved) {
                Prompter().Message(NotSaved, TPrompter::Error);
                return;
            }
        } else if (answer != TPrompter::AnswerNo) {
            return;
        }
    }
    OpenLayout(file);
}
