#include "UImporterService.h"

#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UComCfg.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UJournalSink.h"
#include "ULanTransport.h"
#include "ULedger.h"
#include "UModuleGuard.h"
#include "UMulLang.h"
#include "USafePath.h"
#include "USerial.h"
#include "UStallGuard.h"
#include "UStopSignals.h"
#include "UTarife.h"
#include "UTransportLog.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cstdio>

namespace {
int envInt(const char *name, int def)
{
    bool ok = false;
    const int v = qEnvironmentVariable(name).toInt(&ok);
    return ok ? v : def;
}

// The folder of the journals: QUORPBX_JOURNAL_DIR (a relative one beside the program), else
// the user's data folder; never the working folder, which differs from start to start.
QString JournalDir()
{
    const QString set = qEnvironmentVariable("QUORPBX_JOURNAL_DIR");
    if (!set.isEmpty())
        return QDir(ProgramDir()).absoluteFilePath(set);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quorPBX/Journal");
}

// The ledger lock's waits let the program go on receiving: the serial port, the LAN
// connection and the stop signal are served while another program holds the lock. The
// service's own timers do not start a second drain meanwhile (the engine is busy).
class TEventLockWaiter : public TLockWaiter
{
public:
    void Wait(int ms) override
    {
        if (StopRequested())
            return;
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
};
} // namespace

TImporterService::TImporterService(const QStringList &args, QObject *parent)
    : QObject(parent)
    , m_args(args)
{
    m_queueTimer.setInterval(1000);
    connect(&m_queueTimer, &QTimer::timeout, this, &TImporterService::QueueTimer);
    connect(&m_fileTimer, &QTimer::timeout, this, &TImporterService::AsciiFileTimer);
    Once = args.contains(QStringLiteral("--once")) || qEnvironmentVariableIntValue("QUORPBX_ONCE") == 1;
    m_onceWaitMs = envInt("QUORPBX_ONCE_WAIT_MS", m_onceWaitMs);
}

TImporterService::~TImporterService()
{
    m_queueTimer.stop();
    m_fileTimer.stop();
    // The transports hand records to the journal; they go before it.
    if (m_lan)
        m_lan->SetClosing(true);
    m_lan.reset();
    m_serial.reset();
    m_sink.reset();
    m_engine.reset();
    m_importer.reset();
    m_intake.reset();
    m_journal.reset();
    m_guard.reset();
    // The stores hold the connection; they go before it.
    if (m_configLoaded)
        FreeConfig();
    if (DataModule_Hosp_Arvelo == m_dm.get())
        DataModule_Hosp_Arvelo = nullptr;
    m_dm.reset();
}

QString TImporterService::Translate(const QString &text) const
{
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}

void TImporterService::log(const QString &text)
{
    emit logLine(text);
}

// The importer runs unattended: what a message box says goes to stderr and the daily log too.
void TImporterService::startupMessage(const QString &text)
{
    WriteLog(NowText() + QLatin1Char(' ') + text);
    std::fprintf(stderr, "quorPBXImp: %s\n", text.toLocal8Bit().constData());
    if (showMessage) {
        TStallGuard::Instance().Suspend();
        showMessage(text);
        TStallGuard::Instance().Resume();
    }
}

// A state the operator should know of but that does not stop the importer: window and daily log.
void TImporterService::notice(const QString &text)
{
    const QString line = NowText() + QLatin1Char(' ') + text;
    log(line);
    WriteLog(line);
}

void TImporterService::consoleNotice(const QString &text)
{
    notice(text);
    std::fprintf(stderr, "quorPBXImp: %s\n", text.toLocal8Bit().constData());
}

// A failure that concerns records: the error file, the daily log and the window.
void TImporterService::errorLine(const QString &text)
{
    const QString line = NowText() + QLatin1Char(' ') + text;
    WriteLogFile(DatedLogName(QStringLiteral("Import_Error_")), line);
    WriteLog(line);
    log(line);
}

bool TImporterService::endStartUp()
{
    m_closed = true;
    emit finished(1);
    return false;
}

void TImporterService::Start()
{
    // The exchange's line and the database may still be coming up after a restart of the machine.
    const int waitMs = envInt("QUORPBX_START_WAIT_MS", 15000);
    QTimer::singleShot(qMax(0, waitMs), this, [this] { StartUp(); });
}

bool TImporterService::StartUp()
{
    m_closing = false;
    // The logs hold calls and PINs: the folder is the importer's, or the group's in its site folder.
    if (QString why; !MakePrivateFolder(QStringLiteral("Log"), &why))
        qWarning("%s", qUtf8Printable(why));
    GetParamValue(m_args, QStringLiteral("I"), &ModuleNumber);

    TConnectionValues v;
    GetParamValue(m_args, QStringLiteral("D"), &v.file);
    GetParamValue(m_args, QStringLiteral("N"), &v.user);
    GetParamValue(m_args, QStringLiteral("P"), &v.password);
    if (v.file.isEmpty() || v.user.isEmpty() || v.password.isEmpty()) {
        const TConnectionValues stored = TDataModule_Hosp_Arvelo::ReadConnectionValues();
        if (v.file.isEmpty())
            v.file = stored.file;
        if (v.user.isEmpty())
            v.user = stored.user;
        if (v.password.isEmpty())
            v.password = stored.password;
    }
    m_values = v;
    m_dm = std::make_unique<TDataModule_Hosp_Arvelo>();
    DataModule_Hosp_Arvelo = m_dm.get();
    // A local database file names the programs that have it open when a call hangs.
    const bool local = v.file.startsWith(QLatin1Char('/')) || !v.file.contains(QLatin1Char(':'));
    TStallGuard::Instance().Setup(local ? QFileInfo(v.file).absoluteFilePath() : QString(), Once ? m_onceWaitMs : 0);
    // Attaching and reading the settings: a stopped program on the embedded set-up may hold either.
    const int startBoundMs = envInt("QUORPBX_DB_WAIT_MS", 3000) + 7000;
    QString why;
    bool connected = false;
    {
        const TStallScope stall(QStringLiteral("Verbindung zur Datenbank"), startBoundMs);
        connected = m_dm->ConnectTo(v, &why);
    }
    // A stop signal while connecting may have reached the client's own handler, which shuts
    // the connection down: the program was asked to end, and ends without a complaint.
    if (StopRequested()) {
        m_closed = true;
        emit finished(0);
        return false;
    }
    if (!connected) {
        WriteLog(NowText() + QStringLiteral(" Keine Verbindung zur Datenbank: ") + why);
        startupMessage(QStringLiteral("Bitte geben Sie Datenbankfile, Username und Passwort als Parameter an: "
                                      "/D=<Dateiname> /N=<Username> /P=<Passwort>"));
        return endStartUp();
    }

    // Settings stores, tariff table, translation table; the importer shows no hints.
    {
        const TStallScope stall(QStringLiteral("Einstellungen aus der Datenbank"), startBoundMs);
        LoadConfig(m_dm->Database());
    }
    m_configLoaded = true;
    emit configLoaded();

    // The configurator reads the switch the same way, so both work on the same sections.
    QString moduleError;
    const QString module = ModuleNumberOf(ModuleNumber, &moduleError);
    if (module.isEmpty()) {
        startupMessage(
            Translate(moduleError) + QLatin1Char(' ') + Translate(QStringLiteral("Der Importer wird beendet.")));
        return endStartUp();
    }
    ModuleNumber = module;
    bool opened = false;
    {
        // The import state, the module guard and the extension map come from the database too.
        const TStallScope stall(QStringLiteral("Antwort der Datenbank beim Start"), startBoundMs);
        opened = OpenInterface(ModuleNumber);
    }
    if (!opened)
        return endStartUp();
    m_started = true;
    m_queueTimer.start();
    if (InterfaceInUse == Ascii) {
        m_fileTimer.start(qMax(1, m_settings.TimerTime) * 1000);
        QTimer::singleShot(0, this, &TImporterService::AsciiFileTimer);
    } else {
        QTimer::singleShot(0, this, &TImporterService::QueueTimer);
    }
    return true;
}

bool TImporterService::OpenInterface(const QString &module)
{
    const int m = module.toInt();
    m_settings = TGebSatzDefault();
    m_settings.LoadFromDatabase(*MainSettings, module);
    Debug = m_settings.Debug;
    emit logVisible(Debug);
    InterfaceInUse = m_settings.Schnittstelle;
    if (!m_settings.SchnittstelleUnreadable.isEmpty()) {
        // Read as the serial port, the module would run without one and only say that no port is set.
        startupMessage(QStringLiteral("Die Schnittstelle des Importmoduls %1 ist nicht lesbar: \"%2\" (erwartet 0 "
                                      "serielle Schnittstelle, 1 ASCII Textdatei, 2 Modem oder 3 LAN).")
                           .arg(module, m_settings.SchnittstelleUnreadable));
        return false;
    }
    TCallImportSetup setup;
    for (int d = 0; d < 4; ++d) {
        m_layouts[d] = TSetGS();
        m_layouts[d].Module = module;
        m_layouts[d].DirectionNumber = d + 1;
        m_layouts[d].LoadFromDatabase(*MainSettings);
        setup.layouts[d] = &m_layouts[d];
    }
    TLedgerAccess(*m_dm).LoadNstMap(*Tariffs);

    setup.settings = &m_settings;
    setup.tariffs = Tariffs;
    setup.moduleNumber = m;
    setup.multiPbxOn = MultiPbxOn;
    setup.nstToIp = NstToIp;
    // The lock is tried for about a second at a time; a record that does not get it waits
    // in the journal and is tried again, so that the window thread is never held for long.
    TLockTiming timing;
    timing.attempts = 4;
    timing.waitMs = 250;
    timing.rounds = 1;
    timing.staleMs = envInt("QUORPBX_LOCK_STALE_MS", timing.staleMs);
    m_lockWaiter = std::make_unique<TEventLockWaiter>();
    m_importer = std::make_unique<TCallImporter>(*m_dm, setup, timing, m_lockWaiter.get());
    m_importer->WaitBoundMs = envInt("QUORPBX_DB_WAIT_MS", 3000);
    m_importer->LockReportMs = envInt("QUORPBX_LOCK_REPORT_MS", timing.staleMs);
    m_importer->onLog = [this](const QString &t) { log(t); };
    // The guard's connection went away with the database: taken again, unless another
    // importer of the module started meanwhile, which then goes on alone.
    m_importer->onReconnected = [this] {
        if (!m_guard || m_guard->IsHeld())
            return;
        QString why;
        if (m_guard->Take(m_values, &why) == TModuleGuard::TResult::Held) {
            errorLine(Translate(QStringLiteral("Für Modul %1 läuft schon ein Importer. Der Importer wird beendet."))
                          .arg(ModuleNumber));
            m_exitCode = 1;
            Close();
        }
    };
    m_importer->translate = [this](const QString &t) { return Translate(t); };

    // One importer per module of the database, wherever it was started.
    m_guard = std::make_unique<TModuleGuard>(m);
    QString why;
    const TModuleGuard::TResult guard = m_guard->Take(m_values, &why);
    if (guard != TModuleGuard::TResult::Taken) {
        startupMessage(guard == TModuleGuard::TResult::Held
                ? Translate(QStringLiteral("Für Modul %1 läuft schon ein Importer. Der Importer wird beendet.")).arg(m)
                : QStringLiteral("Importersperre nicht möglich: ") + why);
        return false;
    }

    // The journal of the module: every record is written there before it is acknowledged or
    // its file deleted, and leaves it when its call committed with its position. Its place
    // does not depend on the working folder, and the position the database holds belongs to
    // the journal whose identity is stored with it.
    qint64 position = 0;
    QByteArray journalId;
    QString lastFile;
    if (!m_importer->StoredState(&position, &journalId, &lastFile, &why)) {
        // A database of an earlier build lacks what the import state needs now; the operator
        // brings it up to date (for all programs at once) with the schema tool.
        if (why.contains(QLatin1String("IMPORTSTATE"), Qt::CaseInsensitive)
            || why.contains(QLatin1String("JOURNAL"), Qt::CaseInsensitive))
            startupMessage(QStringLiteral("Die Datenbank stammt von einer älteren Version (%1). Bitte mit "
                                          "\"quorpbx-createdb --upgrade %2\" auf den aktuellen Stand bringen. Der "
                                          "Importer wird beendet.")
                               .arg(why, m_values.file));
        else
            startupMessage(QStringLiteral("Importstand nicht lesbar: ") + why);
        return false;
    }
    const bool newJournal = m_args.contains(QStringLiteral("--new-journal"));
    auto journalPath = [m](const QByteArray &id) {
        return QDir(JournalDir())
            .filePath(QStringLiteral("quorPBX_Modul%1_%2.jnl").arg(m).arg(QString::fromLatin1(id)));
    };
    if (!journalId.isEmpty() && !newJournal && !QFileInfo::exists(journalPath(journalId))) {
        startupMessage(
            Translate(QStringLiteral("Das Journal von Modul %1 (%2) ist hier nicht vorhanden; es kann noch "
                                     "nicht importierte Datensätze enthalten. Starten Sie den Importer dort, "
                                     "wo er zuletzt lief, oder mit --new-journal, um es aufzugeben. Der "
                                     "Importer wird beendet."))
                .arg(m)
                .arg(lastFile.isEmpty() ? QString::fromLatin1(journalId) : lastFile));
        return false;
    }
    // A database brought up to date from a build without journal identities names the journal
    // of that build: its records not yet imported move into the new journal before it is used.
    std::unique_ptr<TRecordJournal> older;
    if (journalId.isEmpty() && !newJournal && !lastFile.isEmpty() && QFileInfo(lastFile).isFile()) {
        older = std::make_unique<TRecordJournal>(lastFile);
        if (!older->Open(position, &why)) {
            startupMessage(Translate(QStringLiteral("Das Journal %1 einer früheren Version kann noch nicht "
                                                    "importierte Datensätze enthalten, ist aber nicht lesbar (%2). "
                                                    "Starten Sie den Importer mit --new-journal, um es aufzugeben. "
                                                    "Der Importer wird beendet."))
                               .arg(lastFile, why));
            return false;
        }
        for (const QString &damage : older->Damage())
            errorLine(damage);
        if (older->LostRecords() > 0)
            m_exitCode = 2;
    }
    if (journalId.isEmpty() || newJournal)
        journalId = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QString path = journalPath(journalId);
    m_importer->JournalFile = QFileInfo(path).absoluteFilePath().right(255);
    m_journal = std::make_unique<TRecordJournal>(path);
    if (!m_journal->Open(position, &why, journalId)) {
        startupMessage(QStringLiteral("Journal nicht lesbar: ") + why);
        return false;
    }
    if (m_journal->Id() != journalId) {
        startupMessage(QStringLiteral("Das Journal %1 gehört nicht zum Importstand von Modul %2. Der Importer wird "
                                      "beendet.")
                           .arg(path)
                           .arg(m));
        return false;
    }
    if (older) {
        // Their order and arrival stay; a crash before the identity is stored repeats this
        // into another new journal, and the one written here is never read.
        const QList<TJournalEntry> taken = older->Pending();
        for (qsizetype i = 0; i < taken.size();) {
            QList<QByteArray> part;
            const qint64 arrived = taken.at(i).arrivedMs;
            for (; i < taken.size() && taken.at(i).arrivedMs == arrived && part.size() < 1000; ++i)
                part.append(taken.at(i).record);
            if (!m_journal->Append(part, QByteArray(), &why, arrived)) {
                startupMessage(Translate(QStringLiteral("Das Journal %1 einer früheren Version kann nicht "
                                                        "übernommen werden: %2. Der Importer wird beendet."))
                                   .arg(lastFile, why));
                return false;
            }
        }
        // Files a collector still held were claimed and partly taken: they go on from there.
        if (!m_journal->TakeSourcesOf(*older, &why)) {
            startupMessage(Translate(QStringLiteral("Das Journal %1 einer früheren Version kann nicht "
                                                    "übernommen werden: %2. Der Importer wird beendet."))
                               .arg(lastFile, why));
            return false;
        }
    }
    // The identity goes to the database once its journal is on disk.
    if (!m_importer->StoreJournal(journalId, position, &why)) {
        startupMessage(QStringLiteral("Importstand nicht schreibbar: ") + why);
        return false;
    }
    if (older) {
        const int count = int(older->Pending().size());
        older->Close();
        const QString done = lastFile + QStringLiteral(".uebernommen");
        QFile::remove(done);
        QFile::rename(lastFile, done);
        notice(Translate(QStringLiteral("Journal %1 einer früheren Version übernommen: %2 Datensätze, noch nicht "
                                        "importiert, in %3"))
                   .arg(lastFile)
                   .arg(count)
                   .arg(path));
    }
    m_engine = std::make_unique<TImportEngine>(*m_journal, *m_importer);
    // Records waiting together (a file, a burst after an outage, the journal at start) are
    // stored in short batches of one transaction each.
    m_engine->SetBatchSize(500);
    m_engine->onLog = [this](const QString &t) { log(t); };
    // A stop signal ends the drain after the record under way, before its handler can run.
    m_engine->shouldStop = [this] { return m_closing || StopRequested(); };
    m_engine->onProgress = [this](int count) {
        emit captionChanged(Translate(QStringLiteral("Lade Datensätze - Datensatz:")) + QString::number(count));
        if (InterfaceInUse == Ascii && count % 100 == 0)
            emit gaugeChanged(count, count + int(m_journal->Pending().size()), true);
    };
    // The logs quote a record only so far, with its length: garbage must not copy itself whole.
    m_engine->onRejected = [this](qint64, const QByteArray &line, const QString &reason) {
        const QString raw = QuoteRecord(line);
        WriteLogFile(DatedLogName(QStringLiteral("Import_Error_")),
                     NowText() + QStringLiteral(" ") + reason + QStringLiteral(": ") + raw);
        log(Translate(QStringLiteral("Fehler bei Datensatz: ")) + raw);
    };
    m_engine->onSkipped = [this](qint64, const QByteArray &line, const QString &reason) {
        WriteLogFile(DatedLogName(QStringLiteral("Import_Discard_")),
            NowText() + QStringLiteral(" ") + reason + QStringLiteral(": ") + QuoteRecord(line));
    };
    for (const QString &damage : m_journal->Damage())
        errorLine(damage);
    // Records the damage took are a loss the operator must hear of, also from a run with --once.
    if (m_journal->LostRecords() > 0)
        m_exitCode = 2;
    if (m_journal->HasPending())
        log(NowText() + QStringLiteral(" %1 Datensätze aus dem Journal werden nachgeholt").arg(m_journal->Pending().size()));

    if (InterfaceInUse == Serial || InterfaceInUse == Lan) {
        // Settings with which the line could only drop or double records: better not to start.
        const QString refused = ValidateTransportSettings(FrameSettingsFrom(m_settings), InterfaceInUse);
        if (!refused.isEmpty()) {
            startupMessage(Translate(refused));
            return false;
        }
        m_sink = std::make_unique<TJournalSink>(*m_journal);
        m_sink->onTooLong = [this](const QByteArray &record) {
            errorLine(QStringLiteral("Datensatz zu lang (%1 Bytes), nicht importiert: %2")
                          .arg(record.size())
                          .arg(QuoteRecord(record)));
        };
    }

    switch (InterfaceInUse) {
    case Ascii: {
        if (m_settings.FileMask.contains(QLatin1Char('\n')) || m_settings.FileMask.contains(QLatin1Char('\r'))) {
            // A mask is one pattern; the line breaks of a pasted list would match no file at all.
            startupMessage(QStringLiteral("Die Dateimaske (FileMask) des Importmoduls %1 enthält einen "
                                          "Zeilenumbruch; bitte im Konfigurator berichtigen.")
                               .arg(module));
            return false;
        }
        TFileIntake::Settings fs;
        fs.dir = m_settings.FileDir;
        fs.mask = m_settings.FileMask;
        fs.killFirst = m_settings.KillFirst;
        fs.moduleNumber = m;
        // A run with --once waits for an unfinished last line as the service does: a collector
        // appending in pieces has not finished it before the file rested.
        fs.settleMs = envInt("QUORPBX_FILE_SETTLE_MS", 2000);
        fs.foreignRestMs = envInt("QUORPBX_FILE_FOREIGN_REST_MS", fs.foreignRestMs);
        m_intake = std::make_unique<TFileIntake>(*m_journal, fs);
        m_intake->onLog = [this](const QString &t) { log(Translate(t)); };
        m_intake->onError = [this](const QString &t) { errorLine(t); };
        m_intake->shouldStop = [this] { return m_closing || StopRequested(); };
        if (fs.dir.isEmpty())
            startupMessage(Translate(QStringLiteral("Kein Importverzeichnis (FileDir) eingestellt.")));
        else if (fs.mask.trimmed().isEmpty())
            startupMessage(Translate(QStringLiteral("Keine Dateimaske (FileMask) eingestellt; es werden keine "
                                                    "Dateien eingelesen.")));
        break;
    }
    case Modem: {
        const QString text = Translate(QStringLiteral("Modem-Schnittstelle: über diese Schnittstelle werden keine "
                                                      "Datensätze empfangen."));
        consoleNotice(text);
        break;
    }
    case Serial:
        if (!OpenSerial())
            return false;
        break;
    case Lan:
        OpenLan();
        break;
    default: {
        const QString text = QStringLiteral("Schnittstelle %1 ist in diesem Importer nicht angeschlossen; "
                                            "nur das Journal wird abgearbeitet.")
                                 .arg(InterfaceInUse);
        notice(text);
        break;
    }
    }
    return true;
}

bool TImporterService::OpenSerial()
{
    ACKSend = m_settings.ACKSend;
    // The settings text is the first ten words of COMCfg; an eleventh (ack=) is the configurator's.
    const QStringList words = m_settings.COMCfg.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString comCfg = words.mid(0, 10).join(QLatin1Char(' '));
    if (m_settings.COMName.isEmpty()) {
        const QString text = Translate(QStringLiteral("Kein COM-Port (COMName) eingestellt; es werden keine "
                                                      "Datensätze empfangen."));
        notice(text);
        return true;
    }
    m_serial = std::make_unique<TGebSerial>(FrameSettingsFrom(m_settings), m_sink.get());
    m_serial->Debug = Debug;
    const int retryMs = envInt("QUORPBX_COM_RETRY_MS", TSerial::DefaultRetryMs);
    if (retryMs > 0)
        m_serial->SetRetryInterval(retryMs);
    connect(m_serial.get(), &TSerial::LogLine, this, &TImporterService::log);
    log(Translate(QStringLiteral("COM-Verbindung wird hergestellt.")));
    // A port that is there but busy or missing now is retried by the port object itself; only a
    // name or settings that can never work end the importer.
    if (!m_serial->Create(m_settings.COMName, comCfg)) {
        const QString text = m_settings.COMName
                              + Translate(QStringLiteral(" konnte nicht geoeffnet werden. COM-Windows Fehler: "))
                              + QString::number(m_serial->ErrorCode());
        WriteLog(NowText() + QLatin1Char(' ') + m_serial->ErrorText());
        m_serial.reset();
        startupMessage(text);
        return false;
    }
    return true;
}

void TImporterService::OpenLan()
{
    m_lan = std::make_unique<TLanTransport>(LanSettingsFrom(m_settings), FrameSettingsFrom(m_settings), m_sink.get());
    const int reconnectMs = envInt("QUORPBX_LAN_RECONNECT_MS", TLanTransport::DefaultReconnectMs);
    if (reconnectMs > 0)
        m_lan->SetReconnectInterval(reconnectMs);
    connect(m_lan.get(), &TLanTransport::LogLine, this, &TImporterService::log);
    // A failure to open is logged by the transport; the queue timer reopens it every second.
    m_lan->Open();
}

void TImporterService::OperatorSendAck()
{
    if (InterfaceInUse != Serial || !ACKSend)
        return;
    if (m_serial) {
        m_serial->OperatorSendAck();
        return;
    }
    log(QStringLiteral("STRG+F ; <ACK> soll gesendet werden"));
    log(QStringLiteral("Fehler beim Senden von <ACK> !!!"));
}

// Import files claimed but not yet taken into the journal (a failed append or a crash), or kept
// for a writer of another user: how far each was taken must stay in the journal.
bool TImporterService::claimsLeft() const
{
    return m_intake && !QDir(m_intake->ClaimDir()).isEmpty();
}

// Claimed files whose lines are not all taken yet; a file of another user taken whole and kept
// for its writer waits for nothing.
bool TImporterService::claimsWaiting() const
{
    if (!m_intake)
        return false;
    const QDir dir(m_intake->ClaimDir());
    const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        if (!m_intake->Kept().contains(dir.absoluteFilePath(name)))
            return true;
    return false;
}

void TImporterService::drain()
{
    if (!m_engine || m_engine->IsBusy())
        return;
    const int pendingBefore = int(m_journal->Pending().size());
    const int done = m_engine->Drain();
    if (onceWaitedTooLong(done))
        return;
    emit captionChanged(Translate(QStringLiteral("quorPBX Importer")));
    if (InterfaceInUse == Ascii && pendingBefore >= 100)
        emit gaugeChanged(0, 0, false);
    if (m_journal->HasPending())
        return;
    // Claims waiting for their writer keep how far they were taken; the records already imported
    // go all the same, so that the journal's disk does not fill up while they wait.
    if (claimsLeft())
        m_journal->CompactKeepingSources(1 << 20);
    else
        m_journal->Compact();
}

void TImporterService::QueueTimer()
{
    // Inside a drain that waits for the ledger lock the timers still tick: that drain goes on.
    if (m_closed || !m_started || (m_engine && m_engine->IsBusy()))
        return;
    m_queueTimer.stop();
    drain();
    if (m_closing) {
        finishClose();
        return;
    }
    if (m_lan)
        m_lan->ReopenIfClosed();
    // A record that waits (a lock, a conflict, the database away) is tried again soon.
    m_queueTimer.start(m_engine && m_engine->IsWaiting() ? 200 : 1000);
    checkOnceDone();
}

void TImporterService::AsciiFileTimer()
{
    // A scan never runs inside another: the double click and the waits of the lock come back here.
    if (m_closed || !m_started || !m_intake || m_scanning || (m_engine && m_engine->IsBusy()))
        return;
    m_scanning = true;
    m_fileTimer.stop();
    emit captionChanged(Translate(QStringLiteral("Lade Datensätze")));
    m_intake->Scan();
    drain();
    emit captionChanged(Translate(QStringLiteral("quorPBX Importer")));
    m_scanning = false;
    if (m_closing) {
        finishClose();
        return;
    }
    m_passDone = true;
    m_fileTimer.start();
    checkOnceDone();
}

bool TImporterService::onceWaitedTooLong(int done)
{
    if (!Once || done > 0 || !m_engine->IsWaiting() || !m_journal->HasPending()) {
        m_onceWaitSince = 0;
        return false;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_onceWaitSince == 0)
        m_onceWaitSince = now;
    if (now - m_onceWaitSince < m_onceWaitMs)
        return false;
    // What could not be stored stays in the journal for the next run; the run says so and fails.
    const QString text = Translate(QStringLiteral("Nicht importiert: %1 Datensätze bleiben im Journal %2 (%3)"))
                             .arg(m_journal->Pending().size())
                             .arg(m_journal->Path(), m_engine->WaitReason());
    consoleNotice(text);
    m_exitCode = 2;
    Close();
    return true;
}

void TImporterService::checkOnceDone()
{
    if (!Once || m_closed || m_journal->HasPending())
        return;
    if (m_intake) {
        // One pass over the folder, then the end: what it could not take stays, and is named.
        if (!m_passDone)
            return;
        if (m_intake->Settling()) {
            // A last line without its end that nobody holds open: scanned again once the file
            // could have rested, for as long as a record may wait.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (m_onceSettleSince == 0)
                m_onceSettleSince = now;
            if (now - m_onceSettleSince < qint64(m_onceWaitMs)) {
                QTimer::singleShot(qBound(50, envInt("QUORPBX_FILE_SETTLE_MS", 2000) / 4, 500), this,
                    &TImporterService::AsciiFileTimer);
                return;
            }
        }
        const QStringList left = m_intake->Left();
        for (const QString &l : left) {
            const QString text = Translate(QStringLiteral("Nicht eingelesen: ")) + l;
            consoleNotice(text);
        }
        if (!left.isEmpty())
            m_exitCode = 2;
    }
    Close();
}

void TImporterService::RunTimerNow()
{
    if (InterfaceInUse == Ascii)
        AsciiFileTimer();
    else
        QueueTimer();
}

bool TImporterService::CloseQuery()
{
    const QString text = Translate(QStringLiteral("Wenn sie das Programm beenden, dann werden keine")) + QStringLiteral("\r\n")
                         + Translate(QStringLiteral("Gebühren mehr erfasst!")) + QStringLiteral("\r\n")
                         + Translate(QStringLiteral("Wollen Sie wirklich das Programm beenden?"));
    if (askYesNo && !askYesNo(text))
        return false;
    Close();
    return true;
}

void TImporterService::Close()
{
    if (m_closed)
        return;
    m_closing = true;
    m_queueTimer.stop();
    m_fileTimer.stop();
    if (m_lan)
        m_lan->SetClosing(true);
    // A drain or scan below us on the stack (a nested wait) finishes its record first.
    if ((m_engine && m_engine->IsBusy()) || m_scanning)
        return;
    finishClose();
}

void TImporterService::finishClose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_queueTimer.stop();
    m_fileTimer.stop();
    // Nothing more is taken in: what the exchange sends from now on it keeps (no ACK) or sends again.
    if (m_lan)
        m_lan->Close();
    m_serial.reset();
    if (m_importer) {
        const TStallScope stall(QStringLiteral("Freigabe der Sperre KBEVENT"), m_importer->stallBoundMs());
        m_importer->ReleaseLeftLock();
    }
    if (Once && m_exitCode == 0 && m_journal && (m_journal->HasPending() || claimsWaiting())) {
        // Ended (a stop signal) before everything was imported: the rest waits in the journal.
        consoleNotice(Translate(QStringLiteral("Nicht importiert: %1 Datensätze bleiben im Journal %2"))
                          .arg(m_journal->Pending().size())
                          .arg(m_journal->Path()));
        m_exitCode = 2;
    }
    emit finished(m_exitCode);
}
