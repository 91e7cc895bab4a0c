#pragma once

#include "UDialup.h"

// Dial-up networking for tests: entries, logon names and dial results as the test sets
// them; records every dial and hang-up. Active links are whatever the test puts there.
class FakeDialup : public TDialupProvider
{
public:
    struct Entry
    {
        QString name, user;
        bool hasPassword = false;
    };

    bool available = true;
    QList<Entry> entries;
    QList<TDialResult> dialResults; // taken in order; when empty a dial succeeds
    QList<TDialupLink> links;
    QStringList dialled;
    QList<qint64> hungUp;
    qint64 nextHandle = 100;

    bool Available() const override { return available; }
    QStringList Entries() override
    {
        QStringList l;
        for (const Entry &e : entries)
            l << e.name;
        return l;
    }
    bool DialParams(const QString &entry, QString *logonName, bool *hasPassword) override
    {
        for (const Entry &e : entries) {
            if (e.name == entry) {
                *logonName = e.user;
                *hasPassword = e.hasPassword;
                return true;
            }
        }
        return false;
    }
    TDialResult Dial(const QString &entry) override
    {
        dialled << entry;
        if (!dialResults.isEmpty())
            return dialResults.takeFirst();
        return { true, nextHandle++, 0, QString() };
    }
    void HangUp(qint64 handle) override { hungUp << handle; }
    QList<TDialupLink> ActiveLinks() override { return links; }
};
