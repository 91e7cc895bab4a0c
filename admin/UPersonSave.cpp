#include "UPersonSave.h"

#include "UAdminTariffList.h"
#include "UCfg.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UGlobalLock.h"
#include "UIniStore.h"
#include "ULedger.h"
#include "UMulLang.h"
#include "UPersonPin.h"
#include "UPersonSearch.h"
#include "UServiceSwitch.h"
#include "UTarife.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlQuery>

namespace {

const char kStatusLetters[] = "FEAGV";

QString Flag(bool on)
{
    return on ? QStringLiteral("T") : QStringLiteral("F");
}

// A date field as a bound value: an empty field is a typed NULL.
QVariant DateValue(const QString &text)
{
    return text.isEmpty() ? QVariant(QDate()) : QVariant(ParseGermanDate(text));
}

// The first date field that holds text but no valid date; empty when all are fine.
QString InvalidDate(const TPersonData &d)
{
    for (const QString *t : { &d.aufnahme, &d.entlassung, &d.gebtag })
        if (!t->isEmpty() && !ParseGermanDate(*t).isValid())
            return *t;
    return QString();
}

const QString kUpdateSql = QStringLiteral(
    "UPDATE PIN SET PIN = ?, AUFNAHME = ?, ENTLASSUNG = ?, GEBTAG = ?, ISSTOPAUTODEL = ?, NAME = ?, VORNAME = ?, "
    "ORT = ?, STRASSE = ?, STATION = ?, ZIMMER = ?, TARIFIDX = ?, ISTELE = ?, ISTV = ?, ISINET = ?%1 WHERE PATID = ?");

const QString kInsertSql = QStringLiteral(
    "INSERT INTO PIN (PIN, AUFNAHME, ENTLASSUNG, GEBTAG, STATUS, NAME, VORNAME, ORT, STRASSE, STATION, ZIMMER, "
    "TARIFIDX, ISSTOPAUTODEL, ISTELE, ISTV, ISINET, ISTVACTIVE, ISTELEACTIVE, ISINETACTIVE, GGPAY, HATANMELD) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'F', 'F', 'F', 'F', ?) RETURNING PATID");

const QString kLedgerSql = QStringLiteral(
    "INSERT INTO KASSENBUCH (PFANDALT, GUTHABENALT, PFANDESUM, PFANDASUM, ZAHLESUM, ZAHLASUM, GGEBSUM, TELESUM, "
    "CAFESUM, TVSUM, INETSUM, PFANDE, PFANDA, ZAHLE, ZAHLA, GGEB, TELE, CAFE, TV, INET, KONTOIDX, PATID, "
    "MITARBEITER, TARIFIDX) VALUES (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, ?, 'Admin', ?)");

const QString kInternetSql = QStringLiteral("INSERT INTO INTERNET (PATID, KENNUNG, PASSWORT) VALUES (?, ?, ?)");

// Makes sure the audit log exists readable by its owner only: its lines name PINs.
void PrepareAuditFile(const QString &path)
{
    QFile f(path);
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    if (!f.exists()) {
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        f.close();
    }
    if (f.permissions() != (ownerOnly | QFile::ReadUser | QFile::WriteUser) && f.permissions() != ownerOnly)
        f.setPermissions(ownerOnly);
}

} // namespace

DateEditStep PersonDateEditStep(const QString &text, int caret, int currentYear)
{
    DateEditStep r;
    r.text = text;
    r.caret = caret;
    const int n = int(text.size());
    if (n == 0 || caret <= 0 || caret == 3 || caret == 6 || caret > n)
        return r;
    const auto removeLeft = [&] {
        r.changed = true;
        r.text.remove(caret - 1, 1);
        r.caret = caret - 1;
    };
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    if (!digit(text.at(caret - 1))) {
        removeLeft();
    } else if (n == 2) {
        if (digit(text.at(0)) && digit(text.at(1))) {
            r.changed = true;
            r.text += QLatin1Char('.');
            r.caret = 3;
        } else {
            removeLeft();
        }
    } else if (n == 5) {
        const bool shape = digit(text.at(0)) && digit(text.at(1)) && text.at(2) == QLatin1Char('.') && digit(text.at(3))
            && digit(text.at(4));
        const int day = text.left(2).toInt();
        const int month = text.mid(3, 2).toInt();
        if (shape && day >= 1 && day <= 31 && month >= 1 && month <= 12) {
            r.changed = true;
            r.text += QLatin1Char('.') + QString::number(currentYear).rightJustified(4, QLatin1Char('0'));
            r.caret = 6;
            r.selStart = 6;
            r.selLength = 4;
        } else {
            removeLeft();
        }
    } else if ((n == 1 || n == 4 || (n >= 7 && n <= 10)) && !digit(text.at(n - 1))) {
        removeLeft();
    } else if (n == 11) {
        removeLeft();
    }
    return r;
}

QString StatusLetter(int index)
{
    return index >= 0 && index < 5 ? QString(QLatin1Char(kStatusLetters[index])) : QStringLiteral("?");
}

int StatusIndex(const QString &letter)
{
    const QString t = letter.trimmed();
    return t.size() == 1 ? int(QLatin1String(kStatusLetters).indexOf(t[0])) : -1;
}

std::optional<QString> TPersonData::ControlText(const QString &control) const
{
    const std::pair<const char *, const QString *> fields[]
        = { { "Edit_PatPIN", &pin }, { "Edit_DatAuf", &aufnahme }, { "Edit_DatEnt", &entlassung },
              { "Edit_Name", &name }, { "Edit_Vorname", &vorname }, { "Edit_Ort", &ort }, { "Edit_Strasse", &strasse },
              { "Edit_Geburtstag", &gebtag }, { "Edit_Station", &station }, { "ComboBox_Tarif", &tariffItem } };
    for (const auto &[name, value] : fields)
        if (control == QLatin1String(name))
            return *value;
    return std::nullopt;
}

int TPersonData::Tariff() const
{
    return TariffItemNumber(tariffItem.trimmed());
}

bool MandatoryFieldsFilled(const QString &mandatory, const TPersonData &d)
{
    for (const QString &entry : mandatory.split(QLatin1Char(';'))) {
        if (entry.isEmpty())
            break;
        const std::optional<QString> text = d.ControlText(entry);
        if (!text || text->isEmpty())
            return false;
    }
    return true;
}

bool ReadPerson(TDataModule_Hosp_Arvelo &dm, const QString &patId, TPersonData &d, QString *tariffNumber)
{
    d = TPersonData();
    d.isTele = d.isTv = d.isInet = false;
    QSqlQuery q;
    if (!dm.Prepare(q,
            QStringLiteral("SELECT PIN, AUFNAHME, ENTLASSUNG, GEBTAG, NAME, VORNAME, ORT, STRASSE, "
                           "STATION, ZIMMER, TARIFIDX, STATUS, ISSTOPAUTODEL, ISTELE, ISTV, ISINET "
                           "FROM PIN WHERE PATID = ?"))
        || !ExecPrepared(q, { StrToIntDef(patId, -1) }) || !q.next()) {
        d.statusIndex = -1;
        if (tariffNumber)
            *tariffNumber = QStringLiteral("0");
        return false;
    }
    auto text = [&](int c) { return SqlValueText(q.value(c)); };
    auto flag = [&](int c) { return text(c).trimmed() == QLatin1String("T"); };
    d.pin = text(0);
    d.aufnahme = text(1);
    d.entlassung = text(2);
    d.gebtag = text(3);
    d.name = text(4);
    d.vorname = text(5);
    d.ort = text(6);
    d.strasse = text(7);
    d.station = text(8);
    d.zimmer = text(9);
    if (tariffNumber) {
        *tariffNumber = text(10).trimmed();
        if (tariffNumber->isEmpty())
            *tariffNumber = QStringLiteral("0");
    }
    d.statusIndex = StatusIndex(text(11));
    d.stopAutoDel = flag(12);
    d.isTele = flag(13);
    d.isTv = flag(14);
    d.isInet = flag(15);
    q.finish();
    return true;
}

// ---------------------------------------------------------------------------------------

const char TPersonSaver::PinLockName[] = "PINVERGABE";
const char TPersonSaver::AuditLogName[] = "Admin.log";

TPersonSaver::TPersonSaver(
    TDataModule_Hosp_Arvelo &dm, const TTarife &tariffs, const TCustomIniStore *settings, TActivator *activator)
    : MandatoryFields(MandatoryPersonFields)
    , StationToNst(::StationToNst)
    , TelephoneSystems(TelephoneSystemCount)
    , m_dm(dm)
    , m_tariffs(tariffs)
    , m_settings(settings)
    , m_activator(activator)
{
}

QString TPersonSaver::Tr(const QString &text) const
{
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}

void TPersonSaver::Say(const QString &text)
{
    if (Message)
        Message(text);
}

int TPersonSaver::PinPause() const
{
    const QString v = m_settings
        ? m_settings->ReadString(QStringLiteral("Admin"), QStringLiteral("PINPause"), QStringLiteral("7"))
        : QStringLiteral("7");
    return StrToIntDef(v, 7);
}

void TPersonSaver::Audit(int marker, const QString &text, const QString &patId, bool auditEnabled)
{
    if (text.isEmpty() || (marker != 1 && !auditEnabled))
        return;
    PrepareAuditFile(QStringLiteral("Log/") + QLatin1String(AuditLogName));
    WriteLogFile(QLatin1String(AuditLogName),
        NowText() + QStringLiteral(" (") + QString::number(marker) + QStringLiteral(") ") + text + QStringLiteral(" ; ")
            + patId);
}

void TPersonSaver::Save(TPersonData &d, TPersonDialogState &s)
{
    if (m_busy)
        return;
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });

    s.saveFailed = false;
    if (!s.modified)
        return;
    if (!MandatoryFieldsFilled(MandatoryFields, d)) {
        Say(Tr(QStringLiteral("Nicht alle Pflichtfelder (")) + MandatoryFields
            + Tr(QStringLiteral(") wurden gefüllt. Bitte überprüfen Sie Ihre Eingaben.")));
        s.saveFailed = true;
        return;
    }
    d.pin = TrimChar(d.pin, QLatin1Char(' '));

    // A date that is no date is refused before anything is written.
    const QString badDate = InvalidDate(d);
    if (!badDate.isEmpty()) {
        const bool existing = !s.patId.isEmpty();
        WriteLog(NowText() + QLatin1Char(' ')
            + Tr(existing ? QStringLiteral("Patient/Mitarbeiter konnte nicht geändert werden:")
                          : QStringLiteral("Patient/Mitarbeiter konnte nicht erstellt werden:"))
            + QStringLiteral(" ungültiges Datum \"") + badDate + QLatin1Char('"'));
        Say(Tr(QStringLiteral("Datensatz fuer PIN")) + QLatin1Char(' ') + d.pin + QLatin1Char(' ')
            + Tr(existing ? QStringLiteral("konnte nicht geändert werden!")
                          : QStringLiteral("konnte nicht erstellt werden!")));
        s.saveFailed = true;
        return;
    }

    if (StationToNst && d.station != s.stationAtLoad) {
        const TSqlLookup inUse = m_dm.SelectValue(
            QStringLiteral("SELECT COUNT(*) FROM PIN WHERE STATION = ? AND STATUS IN ('F', 'G', 'V')"), { d.station });
        // A count that cannot be read is taken as in use: two persons on one extension would
        // be billed each other's calls.
        if (!inUse.ok || inUse.value.toLongLong() != 0) {
            Say(QStringLiteral("Nebenstelle ") + d.station + QStringLiteral(" ist bereits vergeben!")
                + QStringLiteral("\r\n\r\n") + QStringLiteral("Bitte wählen sie eine andere Nebenstelle!"));
            d.station = s.stationAtLoad;
            s.saveFailed = true;
        } else {
            TServiceSwitch sw(m_dm, TelephoneSystems, m_activator);
            QString commands;
            sw.SwitchPinPhone(TSwitchFlags { false, false, false, false }, commands, s.patId);
            Audit(1, commands, s.patId, s.auditEnabled);
        }
    }

    const int tariff = d.Tariff();
    if (!s.patId.isEmpty())
        SaveExisting(d, s, tariff);
    else
        SaveNew(d, s, tariff);
}

bool TPersonSaver::InsertInternetRow(int patid, QString *error)
{
    // Names are drawn until one is free; the unique key of KENNUNG has the last word.
    for (int i = 0; i < 20; ++i) {
        const QString kennung = RandomCode(8);
        const TSqlLookup taken
            = m_dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM INTERNET WHERE KENNUNG = ?"), { kennung });
        if (!taken.ok) {
            if (error)
                *error = taken.error;
            return false;
        }
        if (taken.value.toLongLong() != 0)
            continue;
        if (m_dm.ExecSQL(kInternetSql, { patid, kennung, RandomCode(10) }, error))
            return true;
        // The values are not logged: the row holds a password.
        WriteLogFile(QStringLiteral("aSQLError.Err"),
            kInternetSql + QStringLiteral("\r\rFehler!: ") + (error ? *error : QString()));
        return false;
    }
    if (error)
        *error = QStringLiteral("no free access name");
    return false;
}

void TPersonSaver::SaveExisting(TPersonData &d, TPersonDialogState &s, int tariff)
{
    const int patid = StrToIntDef(s.patId, -1);
    const auto failUpdate = [&](const QString &sql) {
        WriteLog(NowText() + QLatin1Char(' ') + Tr(QStringLiteral("Patient/Mitarbeiter konnte nicht geändert werden:"))
            + QLatin1Char(' ') + sql);
        Say(Tr(QStringLiteral("Datensatz fuer PIN")) + QLatin1Char(' ') + d.pin + QLatin1Char(' ')
            + Tr(QStringLiteral("konnte nicht geändert werden!")));
        s.saveFailed = true;
    };

    if (d.isInet && d.statusIndex != 1) {
        const TSqlLookup has
            = m_dm.SelectValue(QStringLiteral("SELECT COUNT(KENNUNG) FROM INTERNET WHERE PATID = ?"), { patid });
        if (has.ok && has.value.toLongLong() == 0)
            InsertInternetRow(patid, nullptr);
    }

    const bool writeStatus = d.statusIndex != s.statusAtLoad;
    const QString sql = kUpdateSql.arg(writeStatus ? QStringLiteral(", STATUS = ?") : QString());

    // A PIN issued now (a generated rule, the stored PIN empty) is checked again under the
    // lock, so that two workstations cannot issue one PIN twice.
    const bool issuesPin = IsGeneratedPinRule(s.pinRule) && (d.pin.isEmpty() || d.pin != s.pinAtLoad);
    TGlobalLock lock(m_dm);
    std::optional<TSqlTransaction> tx;
    bool committed = false;
    const auto release = qScopeGuard([&] {
        if (tx && !committed) {
            tx->Rollback();
            lock.UnlockGlobal(QLatin1String(PinLockName));
        }
    });
    if (issuesPin) {
        if (!lock.LockGlobal(QLatin1String(PinLockName))) {
            failUpdate(sql);
            return;
        }
        tx.emplace(m_dm.Database());
        TPinGenerator gen(m_dm);
        gen.BetweenTries = BetweenTries;
        if (d.pin.isEmpty() || !gen.IsFree(d.pin)) {
            d.pin = gen.Generate(s.pinRule);
            if (d.pin.isEmpty()) {
                Say(Tr(QStringLiteral("Es konnte keine freie PIN gefunden werden!")));
                s.saveFailed = true;
                return;
            }
        }
    }

    SqlParams p { d.pin, DateValue(d.aufnahme), DateValue(d.entlassung), DateValue(d.gebtag), Flag(d.stopAutoDel),
        d.name, d.vorname, d.ort, d.strasse, d.station, d.zimmer, tariff, Flag(d.isTele), Flag(d.isTv),
        Flag(d.isInet) };
    if (writeStatus)
        p << StatusLetter(d.statusIndex);
    p << patid;
    int rows = 0;
    QString why;
    if (!m_dm.ExecSQL(sql, p, &why, &rows) || rows != 1) {
        failUpdate(sql);
        return;
    }
    if (tx) {
        if (!lock.CommitAndUnlock(*tx, QLatin1String(PinLockName), &why)) {
            failUpdate(sql);
            return;
        }
        committed = true;
    }

    SwitchServices(d, s, tariff, false);
    s.modified = false;
}

void TPersonSaver::SaveNew(TPersonData &d, TPersonDialogState &s, int tariff)
{
    if (IsManualPinRule(s.pinRule) && d.pin.size() != -s.pinRule) {
        Say(Tr(QStringLiteral("Die PIN hat nicht die erforderliche Länge von")) + QLatin1Char(' ')
            + QString::number(-s.pinRule) + QLatin1Char(' ') + Tr(QStringLiteral("Zeichen.")));
        s.saveFailed = true;
    }
    if (s.saveFailed)
        return;
    if (s.pinRule == 0)
        d.pin.clear();

    const auto failInsert = [&](const QString &sql) {
        WriteLog(NowText() + QLatin1Char(' ') + Tr(QStringLiteral("Patient/Mitarbeiter konnte nicht erstellt werden:"))
            + QLatin1Char(' ') + sql);
        Say(Tr(QStringLiteral("Datensatz fuer PIN")) + QLatin1Char(' ') + d.pin + QLatin1Char(' ')
            + Tr(QStringLiteral("konnte nicht erstellt werden!")));
        s.saveFailed = true;
    };

    // Admissions are one at a time across workstations: the PIN and duplicate checks and the
    // insert then see every admission made before.
    TGlobalLock lock(m_dm);
    if (!lock.LockGlobal(QLatin1String(PinLockName))) {
        failInsert(kInsertSql);
        return;
    }
    TSqlTransaction tx(m_dm.Database());
    bool committed = false;
    const auto release = qScopeGuard([&] {
        if (!committed) {
            tx.Rollback();
            lock.UnlockGlobal(QLatin1String(PinLockName));
        }
    });
    if (!tx.IsActive()) {
        failInsert(kInsertSql);
        return;
    }

    if (IsManualPinRule(s.pinRule)) {
        const TSqlLookup held
            = m_dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE PIN = ? AND (ENTLASSUNG IS NULL OR "
                                              "ENTLASSUNG >= CURRENT_TIMESTAMP - CAST(? AS INTEGER))"),
                { d.pin, PinPause() });
        if (!held.ok || held.value.toLongLong() != 0) {
            Say(Tr(QStringLiteral(
                "Die PIN existiert noch unabgerechnet im System oder darf zur Zeit nicht vergeben werden!")));
            s.saveFailed = true;
            return;
        }
    }

    // Counting rows finds a current duplicate without a PIN too.
    {
        const QDate birthday = ParseGermanDate(d.gebtag);
        QSqlQuery q;
        const QString sql = QStringLiteral("SELECT COUNT(*), MAX(PIN) FROM PIN WHERE ENTLASSUNG IS NULL AND NAME = ? "
                                           "AND VORNAME = ? AND ")
            + (birthday.isValid() ? QStringLiteral("GEBTAG = ?") : QStringLiteral("GEBTAG IS NULL"));
        SqlParams p { d.name, d.vorname };
        if (birthday.isValid())
            p << birthday;
        if (!m_dm.Prepare(q, sql) || !ExecPrepared(q, p) || !q.next()) {
            failInsert(kInsertSql);
            return;
        }
        if (q.value(0).toLongLong() > 0) {
            Say(Tr(QStringLiteral("Dieser Patient existiert noch unabgerechnet im System. PIN:")) + QLatin1Char(' ')
                + SqlValueText(q.value(1)));
            s.saveFailed = true;
            return;
        }
    }

    if (IsGeneratedPinRule(s.pinRule)) {
        TPinGenerator gen(m_dm);
        gen.BetweenTries = BetweenTries;
        if (d.pin.isEmpty() || !gen.IsFree(d.pin)) {
            d.pin = gen.Generate(s.pinRule);
            if (d.pin.isEmpty()) {
                Say(Tr(QStringLiteral("Es konnte keine freie PIN gefunden werden!")));
                s.saveFailed = true;
                return;
            }
        }
    }

    const bool card = m_tariffs.IsCardTariff(tariff);
    TSqlStatement insert(m_dm, kInsertSql);
    if (!insert.Exec({ d.pin, DateValue(d.aufnahme), DateValue(d.entlassung), DateValue(d.gebtag),
            StatusLetter(d.statusIndex), d.name, d.vorname, d.ort, d.strasse, d.station, d.zimmer, tariff,
            Flag(d.stopAutoDel), Flag(d.isTele), Flag(d.isTv), Flag(d.isInet), Flag(!card) })
        || insert.RowCount() != 1 || insert.First().isNull()) {
        failInsert(kInsertSql);
        return;
    }
    const int patid = insert.First().toInt();

    QString why;
    if (!m_dm.ExecSQL(kLedgerSql, { patid, tariff }, &why)) {
        WriteLogFile(QStringLiteral("aSQLError.Err"), kLedgerSql + QStringLiteral("\r\rFehler!: ") + why);
        failInsert(kLedgerSql);
        return;
    }
    if (d.isInet && !InsertInternetRow(patid, &why)) {
        failInsert(kInternetSql);
        return;
    }
    if (!lock.CommitAndUnlock(tx, QLatin1String(PinLockName), &why)) {
        failInsert(kInsertSql);
        return;
    }
    committed = true;

    s.patId = QString::number(patid);
    if (!card)
        SwitchServices(d, s, tariff, true);
    s.modified = false;
    s.pinAtLoad = d.pin;
}

void TPersonSaver::SwitchServices(const TPersonData &d, const TPersonDialogState &s, int tariff, bool newPerson)
{
    const int patid = StrToIntDef(s.patId, -1);
    const QString extension
        = m_dm.VirtCallStoredProc(QStringLiteral("SELECT FIRST 1 NST FROM IDTONST WHERE PATID = ?"), { patid });
    const QString tvAddress = m_dm.VirtCallStoredProc(
        QStringLiteral("SELECT FIRST 1 T.TVAD FROM NSTTOTVAD T JOIN IDTONST I ON I.NST = T.NST WHERE I.PATID = ?"),
        { patid });
    TServiceSwitch sw(m_dm, TelephoneSystems, m_activator);
    const int status = d.statusIndex;
    const auto dropInternet = [&] { m_dm.ExecSQL(QStringLiteral("DELETE FROM INTERNET WHERE PATID = ?"), { patid }); };
    const auto pinServices = [&](bool allowed, int firstMarker) {
        QString text;
        sw.SwitchPinPhone(TSwitchFlags { allowed, d.isTele, false, false }, text, s.patId);
        Audit(firstMarker, text, s.patId, s.auditEnabled);
        sw.SwitchTV(TSwitchFlags { allowed, d.isTv, false, false }, text, extension, tvAddress, s.patId);
        Audit(firstMarker + 1, text, s.patId, s.auditEnabled);
        sw.SwitchInternet(TSwitchFlags { allowed, d.isInet, false, false }, text, s.patId);
        Audit(firstMarker + 2, text, s.patId, s.auditEnabled);
    };

    if (newPerson || !m_tariffs.IsCardTariff(tariff)) {
        if (status == 0) {
            TLedgerAccess ledger(m_dm);
            pinServices(ledger.PhoneAllowed(patid, m_tariffs), newPerson ? 8 : 2);
        } else if (status >= 1 && status <= 4) {
            pinServices(false, newPerson ? 11 : 5);
            if (status == 1)
                dropInternet();
        }
        return;
    }
    if (status < 1 || status > 4)
        return;
    if (!extension.isEmpty() || !tvAddress.isEmpty()) {
        QString text;
        sw.SwitchCardPhone(
            TSwitchFlags { false, false, false, m_tariffs.IsPhoneFree(tariff) }, text, extension, s.patId);
        Audit(14, text, s.patId, s.auditEnabled);
        sw.SwitchTV(TSwitchFlags { false, d.isTv, false, false }, text, extension, tvAddress, s.patId);
        Audit(15, text, s.patId, s.auditEnabled);
        sw.SwitchInternet(TSwitchFlags { false, d.isInet, false, false }, text, s.patId);
        Audit(16, text, s.patId, s.auditEnabled);
    }
    if (status == 1)
        dropInternet();
}
