#pragma once

#include "UDB_Arvelo.h"
#include "UFileIntake.h"
#include "UGebuehr.h"
#include "UImportCall.h"
#include "UImportEngine.h"
#include "UJournal.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

class TDataModule_Hosp_Arvelo;
class TGebSerial;
class TJournalSink;
class TLockWaiter;
class TModuleGuard;
class TLanTransport;

// The importer program without its window: start-up, the module's settings, the interface,
// the timers that take records into the journal and drain it, and closing. The window shows
// what it signals and forwards the operator's actions.
class TImporterService : public QObject
{
    Q_OBJECT

public:
    enum Interface { Serial = 0, Ascii = 1, Modem = 2, Lan = 3 };

    // args: the command line (element 0 the program).
    explicit TImporterService(const QStringList &args, QObject *parent = nullptr);
    ~TImporterService() override;

    // Message boxes of the start-up; the close question (true: close).
    std::function<void(const QString &)> showMessage;
    std::function<bool(const QString &)> askYesNo;

    // Waits the start wait (QUORPBX_START_WAIT_MS, default 15 s) and starts up.
    void Start();
    // The start-up after the wait; false when the importer ends (finished is signalled).
    bool StartUp();

    // The handler of the interface's timer at once (double click on the log).
    void RunTimerNow();
    // Scans the import folder into the journal, then drains.
    void AsciiFileTimer();
    // Drains the journal.
    void QueueTimer();

    // Ctrl+F in the log: with the serial port and ACKSend on, one ACK to the exchange by hand.
    void OperatorSendAck();

    // The close question; true when the importer closes.
    bool CloseQuery();
    // Closes like "Yes" on the close question (also SIGTERM): stops the timers, waits for a
    // running drain, then signals finished.
    void Close();
    bool IsClosed() const { return m_closed; }

    QString Translate(const QString &text) const;

    QString ModuleNumber;
    int InterfaceInUse = -1;
    bool Debug = false;
    bool Once = false; // import what there is, then end
    bool ACKSend = false; // copy taken when the interface opens

    TRecordJournal *Journal() const { return m_journal.get(); }
    TImportEngine *Engine() const { return m_engine.get(); }
    TDataModule_Hosp_Arvelo *Database() const { return m_dm.get(); }
    TGebSerial *SerialPort() const { return m_serial.get(); }
    TLanTransport *LanTransport() const { return m_lan.get(); }

signals:
    void logLine(const QString &text);
    void logVisible(bool visible);
    // The configuration is loaded (LanguageTable, CurrentLanguage): the window translates itself.
    void configLoaded();
    void captionChanged(const QString &caption);
    void gaugeChanged(int value, int maximum, bool visible);
    void finished(int exitCode);

private:
    void startupMessage(const QString &text);
    void notice(const QString &text);
    // A notice that a run from the console (--once) also gives on standard error.
    void consoleNotice(const QString &text);
    void errorLine(const QString &text);
    // A start-up that cannot go on: the importer ends with exit code 1.
    bool endStartUp();
    bool OpenInterface(const QString &module);
    void log(const QString &text);
    void drain();
    bool claimsLeft() const;
    bool claimsWaiting() const;
    void finishClose();
    void checkOnceDone();
    // --once: true when records wait longer than the bound; the run then ends with exit 2.
    bool onceWaitedTooLong(int done);
    bool OpenSerial();
    void OpenLan();

    QStringList m_args;
    std::unique_ptr<TDataModule_Hosp_Arvelo> m_dm;
    bool m_configLoaded = false;
    TGebSatzDefault m_settings;
    std::array<TSetGS, 4> m_layouts;
    TConnectionValues m_values;
    std::unique_ptr<TModuleGuard> m_guard;
    std::unique_ptr<TLockWaiter> m_lockWaiter;
    std::unique_ptr<TRecordJournal> m_journal;
    std::unique_ptr<TCallImporter> m_importer;
    std::unique_ptr<TImportEngine> m_engine;
    std::unique_ptr<TFileIntake> m_intake;
    std::unique_ptr<TJournalSink> m_sink;
    std::unique_ptr<TGebSerial> m_serial;
    std::unique_ptr<TLanTransport> m_lan;
    QTimer m_queueTimer;
    QTimer m_fileTimer;
    bool m_scanning = false;
    bool m_closing = false;
    bool m_closed = false;
    bool m_started = false;
    bool m_passDone = false; // --once: a whole scan of the import folder has run
    int m_onceWaitMs = 120000; // --once: how long a record may wait before the run ends without it
    qint64 m_onceWaitSince = 0;
    qint64 m_onceSettleSince = 0;
    int m_exitCode = 0;
};
