#pragma once

#include <QHash>
#include <QWidget>

#include <memory>

class QLabel;
class QTabWidget;
class QTimer;
class TAdminPage;
class TCRS;
class TErrorHandlerScope;

// The main window of the administration program: the pages, the start-up that connects,
// logs the user in and decides which pages the user sees, the page dispatchers, closing,
// the handler of errors no other code handles with the database reconnect, and F1 help.
// The contents of the pages are TAdminPage objects (CreateAdminPage).
class TForm_AdminArvelo : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_AdminArvelo(QWidget *parent = nullptr);
    ~TForm_AdminArvelo() override;

    // The start-up; runs before the window is first shown. False when the program must end:
    // exitCode is then 1 for a missing database, 0 for a cancelled log-in.
    bool StartUp(int *exitCode = nullptr);
    // [Admin] isMaximized as the start-up read it.
    bool StartMaximized() const { return m_maximized; }

    // The dispatchers of the three page controls; the change events call them too.
    void PageControl_AdminChange();
    void PageControl_AuswAuswertungenChange();
    void PageControl_EinstellungChange();

    // The handler of errors no other code handles: one "Error :" line in the daily log, no
    // dialog; a lost database starts the reconnect timer.
    void HandleError(const QString &message);
    void Timer_DBConnectionTimer();

    // Closes whatever [Admin] MayClose says: the program was asked to end by the system.
    void CloseForStop();

    // The TabSheet of that objectName and the content created in it (null for an empty page).
    QWidget *TabSheet(const QString &name) const { return m_tabSheets.value(name); }
    TAdminPage *Page(const QString &name) const { return m_pages.value(name); }
    TCRS *CardReader() const { return m_cardReader.get(); }
    // F1 on this widget: the help context shown, -1 when none.
    int HelpContextFor(QWidget *focused) const;

    QTabWidget *PageControl_Admin;
    QTabWidget *PageControl_AuswAuswertungen;
    QTabWidget *PageControl_Einstellung;
    QTimer *Timer_DBConnection;
    QLabel *Image1;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *addTabSheet(QTabWidget *control, const QString &name, const QString &caption, int helpContext);
    void setPageShown(const QString &name, bool shown);
    void pageShown(const QString &name);
    void reconnected();
    void ownRightsChanged();
    void formKeyUp(QWidget *focused);
    void formClose();

    QHash<QString, QWidget *> m_tabSheets;
    QHash<QString, TAdminPage *> m_pages;
    std::unique_ptr<TCRS> m_cardReader;
    std::unique_ptr<TErrorHandlerScope> m_errorScope;
    bool m_starting = false;
    bool m_started = false;
    bool m_maximized = false;
    bool m_stopping = false;
    bool m_closed = false;
};

// The product's web page, opened by a double-click on the logo.
extern const char ProductWebPage[];
