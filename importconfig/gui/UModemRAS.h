#pragma once

#include "UDialup.h"

#include <QObject>
#include <QTimer>

#include <memory>

class QListWidget;

// The dial-up test of the configurator: the computer's dial-up entries in a list box, the
// current entry, dialling and hanging up, and a watch over the active connections.
class TModemRAS : public QObject
{
    Q_OBJECT
public:
    explicit TModemRAS(std::unique_ptr<TDialupProvider> provider, QObject *parent = nullptr);
    ~TModemRAS() override;

    bool Available() const { return m_provider->Available(); }
    TDialupProvider &Provider() { return *m_provider; }

    // The last entry named like name apart from letter case; -1 when none.
    int FindEntry(const QString &name) const;
    // The list box's selected entry becomes the current entry; -1 without a valid one.
    int SelectEntry(QListWidget *list);
    // Enumerates the entries into the list box and selects the first.
    void FillEntryList(QListWidget *list);
    QStringList EntryNames() const { return m_entries; }
    QString CurrentEntry() const { return m_current; }

    TDialResult DialEntry(const QString &entry);
    // Hangs up only while a connection is reported.
    void HangUpConnection(qint64 handle);

    // The timer's work, once a second: remembers the active connections and, once none is
    // active any more, hangs up and forgets the remembered ones.
    virtual void CheckConnections();

    QTimer &Timer() { return m_timer; }
    QList<TDialupLink> LastLinks() const { return m_links; }

private:
    std::unique_ptr<TDialupProvider> m_provider;
    QTimer m_timer;
    QStringList m_entries;
    QString m_current;
    QList<TDialupLink> m_links;
    QList<qint64> m_remembered;
};
