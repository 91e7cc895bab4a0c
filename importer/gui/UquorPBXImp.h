#pragma once

#include <QMainWindow>

class QAction;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class TImporterService;

// The importer's window: a log of what happens and a few operator actions. The work is done
// by TImporterService.
class TForm_Import_quorPBX : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int MaxLogLines = 300;

    explicit TForm_Import_quorPBX(TImporterService &service, QWidget *parent = nullptr);

    // Appends one line with its control characters written as names; the log keeps the
    // newest MaxLogLines lines.
    void AddLogLine(const QString &text);

    QPlainTextEdit *aMemo = nullptr;
    QProgressBar *Gauge_Asciiimport = nullptr;
    QMenu *PopupMenu_MemoAus = nullptr;
    QAction *Ansichtanausschalten1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Translates the window once the configuration is there; the menu's check mark follows the log.
    void ConfigLoaded();
    bool LogShown() const;
    void Ansichtanausschalten1Click();
    void SetLogVisible(bool visible);

    TImporterService &m_service;
};
