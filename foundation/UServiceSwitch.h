#pragma once

#include <QString>

class TDataModule_Hosp_Arvelo;

// The hand-over of service commands (ActivatorCommand texts) to the outside service
// activator. No channel carries them in this system: the default does nothing and
// reports success.
class TActivator
{
public:
    virtual ~TActivator() = default;
    // systemNumber: the telephone system "1".."N", or empty for TV and internet commands.
    virtual bool SendActivator(const QString &command, const QString &systemNumber);
};

// The flags of one switching operation.
struct TSwitchFlags
{
    bool allowed = false; // the person may use the service now (PhoneAllowed or false)
    bool wanted = false; // the service is booked
    bool forced = false; // switched on whenever wanted (card telephone, TV, internet)
    bool phoneFree = false; // the tariff has PhoneFree (card telephone)
};

// Joins several commands of one operation into the text returned for the audit log.
extern const char ActivatorSeparator[];

// Switching of a person's services: builds the commands, records the switched state in
// PIN and hands the commands over. The out text holds the commands built, also when
// nothing was sent. Failures are written to the daily log and give false.
class TServiceSwitch
{
public:
    // telephoneSystems: TelephoneSystemCount, at least 1. activator: null for the default.
    TServiceSwitch(TDataModule_Hosp_Arvelo &dm, int telephoneSystems, TActivator *activator = nullptr);

    bool SwitchPinPhone(const TSwitchFlags &flags, QString &commands, const QString &person);
    bool SwitchCardPhone(const TSwitchFlags &flags, QString &commands, const QString &extension, const QString &person);
    bool SwitchTV(const TSwitchFlags &flags, QString &command, const QString &extension, const QString &tvAddress,
        const QString &person);
    bool SwitchInternet(const TSwitchFlags &flags, QString &command, const QString &person);
    bool SendActivator(const QString &command, const QString &systemNumber);

    // The credit notice after a booking: "SKM;" + person + ";T" or ";F".
    static QString CreditNoticeCommand(const QString &person, bool phoneAllowed);

private:
    bool ReadPin(int person, QString *pin, QString *tariff);
    bool WriteState(const char *column, const QString &state, int person);
    QString CountOthersAtTvAddress(int person, const QString &tvAddress);

    TDataModule_Hosp_Arvelo &m_dm;
    int m_systems;
    TActivator m_default;
    TActivator *m_activator;
};
