/*
 * Turns the phone, TV or internet service of one person on or off. Each switch builds activator
 * command texts, sends each one through a TActivator and records the state in the PIN table where
 * the service needs it. Persons arrive as text and must parse as whole numbers before any database
 * call. Each failed send or write is logged with the time and makes the result false, while the
 * remaining steps still run. With no activator given, the member m_default sends instead.
 */
#include "UServiceSwitch.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"

const char ActivatorSeparator[] = " \\^_^/ ";

namespace {
void Log(const QString &text)
{
    WriteLog(NowText() + text);
}

// Joins commands with ActivatorSeparator, with none before the first.
void Append(QString &out, const QString &command)
{
    if (!out.isEmpty())
        out += QLatin1String(ActivatorSeparator);
    out += command;
}

// Persons are database keys; anything else counts as no person.
bool PersonNumber(const QString &person, int *number)
{
    // Spaces around the number are allowed, while empty or non-numeric text fails: e.g. " 12 "
    // gives 12, but "12a" gives no person.
    bool ok = false;
    *number = person.trimmed().toInt(&ok);
    return ok;
}
} // namespace

bool TActivator::SendActivator(const QString &, const QString &)
{
    return true;
}

// At least one telephone system is addressed, even for a count of 0 or below.
TServiceSwitch::TServiceSwitch(TDataModule_Hosp_Arvelo &dm, int telephoneSystems, TActivator *activator)
    : m_dm(dm)
    , m_systems(qMax(1, telephoneSystems))
    , m_activator(activator ? activator : &m_default)
{
}

bool TServiceSwitch::SendActivator(const QString &command, const QString &systemNumber)
{
    return m_activator->SendActivator(command, systemNumber);
}

QString TServiceSwitch::CreditNoticeCommand(const QString &person, bool phoneAllowed)
{
    return QStringLiteral("SKM;") + person + (phoneAllowed ? QStringLiteral(";T") : QStringLiteral(";F"));
}

bool TServiceSwitch::ReadPin(int person, QString *pin, QString *tariff)
{
    QSqlQuery q;
    // No row, a failed query or an empty PIN all give false; a NULL tariff becomes empty text.
    if (!m_dm.Prepare(q, QStringLiteral("SELECT PIN, TARIFIDX FROM PIN WHERE PATID = ?"))
        || !ExecPrepared(q, { person }) || !q.next())
        return false;
    *pin = q.value(0).toString();
    if (tariff)
        *tariff = q.value(1).isNull() ? QString() : q.value(1).toString();
    return !pin->isEmpty();
}

bool TServiceSwitch::WriteState(const char *column, const QString &state, int person)
{
    return m_dm.RunSQL(
        QStringLiteral("UPDATE PIN SET %1 = ? WHERE PATID = ?").arg(QLatin1String(column)), { state, person });
}

QString TServiceSwitch::CountOthersAtTvAddress(int person, const QString &tvAddress)
{
    const TSqlLookup r
        = m_dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM IDTONST i WHERE i.PATID <> ? "
                                          "AND i.NST IN (SELECT t.NST FROM NSTTOTVAD t WHERE t.TVAD = ?)"),
            { person, tvAddress });
    // A failed lookup gives empty text, which SwitchTV treats as not zero, so the set is not
    // switched off.
    return r.ok ? r.text() : QString();
}

bool TServiceSwitch::SwitchPinPhone(const TSwitchFlags &flags, QString &commands, const QString &person)
{
    commands.clear();
    int patid = 0;
    QString pin, tariff;
    // No person or no PIN is logged and returns true with no command, unlike the other switches,
    // which give false.
    if (!PersonNumber(person, &patid) || !ReadPin(patid, &pin, &tariff)) {
        Log(QStringLiteral(" PIN Phone-An-/Abschaltung: Keine PIN für Patid(") + person + QStringLiteral(") gefunden"));
        return true;
    }
    // Only tariff "3" is passed on; any other value leaves the last field empty.
    const QString tariffField = tariff == QLatin1String("3") ? tariff : QString();
    const QString word = flags.allowed && flags.wanted ? QStringLiteral("TPE") : QStringLiteral("TPD");
    bool result = true;
    // One command per system, numbered from 1: e.g. 2 systems, PIN 1234 and tariff 3, switched on,
    // give "TPE1;1234;3" and "TPE2;1234;3", joined into commands.
    for (int n = 1; n <= m_systems; ++n) {
        const QString command = word + QString::number(n) + QLatin1Char(';') + pin + QLatin1Char(';') + tariffField;
        Append(commands, command);
        if (!SendActivator(command, QString::number(n))) {
            Log(QStringLiteral(" Phone-An-/Abschaltung fehlgeschlagen: ") + command);
            result = false;
        }
    }
    return result;
}

bool TServiceSwitch::SwitchCardPhone(
    const TSwitchFlags &flags, QString &commands, const QString &extension, const QString &person)
{
    commands.clear();
    int patid = 0;
    QString pin;
    if (!PersonNumber(person, &patid) || !ReadPin(patid, &pin, nullptr)) {
        Log(QStringLiteral(" Card Phone-An-/Abschaltung: Keine PIN für Patid(") + person
            + QStringLiteral(") gefunden"));
        return false;
    }
    // forced without wanted switches off but stores "T". forced and wanted switch on, with last
    // "1" only when allowed. wanted and allowed alone switch on with "1" and "T". Every other case
    // is off, with "F" and last "0".
    QString state = flags.forced ? QStringLiteral("T") : QStringLiteral("F");
    bool on = false;
    QString last = QStringLiteral("0");
    if (flags.forced && flags.wanted) {
        on = true;
        last = flags.allowed ? QStringLiteral("1") : QStringLiteral("0");
    } else if (flags.wanted && flags.allowed) {
        on = true;
        last = QStringLiteral("1");
        state = QStringLiteral("T");
    }
    // E.g. phoneFree with on gives "TWE", and neither gives "TRD".
    const QString word = QStringLiteral("T") + (flags.phoneFree ? QLatin1Char('W') : QLatin1Char('R'))
        + (on ? QLatin1Char('E') : QLatin1Char('D'));
    bool result = true;
    for (int n = 1; n <= m_systems; ++n) {
        const QString command = word + QString::number(n) + QLatin1Char(';') + pin + QLatin1Char(';') + extension
            + QLatin1Char(';') + person + QLatin1Char(';') + last;
        Append(commands, command);
        // The state is written once per system round, with the same value each time.
        if (!WriteState("ISTELEACTIVE", state, patid)) {
            Log(QStringLiteral(" Telefon-An-/Abschaltung fehlgeschlagen(isteleactive) Patid: ") + person);
            result = false;
        }
        if (!SendActivator(command, QString::number(n))) {
            Log(QStringLiteral(" Phone-An-/Abschaltung fehlgeschlagen: ") + command);
            result = false;
        }
    }
    return result;
}

bool TServiceSwitch::SwitchTV(const TSwitchFlags &flags, QString &command, const QString &extension,
    const QString &tvAddress, const QString &person)
{
    command.clear();
    int patid = 0;
    if (!PersonNumber(person, &patid)) {
        Log(QStringLiteral(" quorTV-An-/Abschaltung: Keine Patid vorhanden"));
        return false;
    }
    bool result = true;
    const QString on = QStringLiteral("VPE;") + person + QLatin1Char(';') + extension;
    // A forced switch-on sends the command but leaves ISTVACTIVE unwritten.
    if (flags.forced && flags.wanted) {
        command = on;
    } else {
        QString state;
        if (flags.allowed && flags.wanted) {
            command = on;
            state = QStringLiteral("T");
        } else {
            // The set stays on while someone else watches at the same TV control address.
            if (CountOthersAtTvAddress(patid, tvAddress) == QLatin1String("0"))
                command = QStringLiteral("VPD;") + person + QLatin1Char(';') + tvAddress + QLatin1Char(';') + extension;
            // A forced person who is switched off still has ISTVACTIVE set to "T".
            state = flags.forced ? QStringLiteral("T") : QStringLiteral("F");
        }
        if (!WriteState("ISTVACTIVE", state, patid)) {
            Log(QStringLiteral(" quorTV-An-/Abschaltung fehlgeschlagen (Setzen istvactive) Patid: ") + person);
            result = false;
        }
    }
    // TV commands go without a system number; an off request while others watch sends nothing and
    // still succeeds when the state write does.
    if (!command.isEmpty() && !SendActivator(command, QString())) {
        Log(QStringLiteral(" quorTV-An-/Abschaltung fehlgeschlagen: ") + command);
        result = false;
    }
    return result;
}

bool TServiceSwitch::SwitchInternet(const TSwitchFlags &flags, QString &command, const QString &person)
{
    command.clear();
    int patid = 0;
    if (!PersonNumber(person, &patid)) {
        Log(QStringLiteral(" Internet-An-/Abschaltung: Keine Patid vorhanden"));
        return false;
    }
    // On when wanted and either forced or allowed, e.g. "IPE;12"; otherwise "IPD;12".
    command
        = (flags.wanted && (flags.forced || flags.allowed) ? QStringLiteral("IPE;") : QStringLiteral("IPD;")) + person;
    if (!SendActivator(command, QString())) {
        Log(QStringLiteral(" Internet-An-/Abschaltung fehlgeschlagen: ") + command);
        return false;
    }
    return true;
}
