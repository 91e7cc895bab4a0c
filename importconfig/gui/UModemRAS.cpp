/*
 * Wraps a dial-up provider for the configurator window. The provider's entries fill a list box,
 * and the selected one becomes the current entry. Dialling and hanging up go straight to the
 * provider. A one-second timer, started in the constructor, polls the active links, remembers
 * their handles, and hangs them all up once the provider reports none.
 */
#include "UModemRAS.h"

#include <QListWidget>

TModemRAS::TModemRAS(std::unique_ptr<TDialupProvider> provider, QObject *parent)
    : QObject(parent)
    , m_provider(provider ? std::move(provider) : std::make_unique<TNoDialup>())
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { CheckConnections(); });
    m_timer.start();
}

TModemRAS::~TModemRAS() = default;

int TModemRAS::FindEntry(const QString &name) const
{
    int found = -1;
    // The scan never stops early, so with "A" at 0 and "a" at 2 the result is 2.
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).compare(name, Qt::CaseInsensitive) == 0)
            found = i;
    return found;
}

int TModemRAS::SelectEntry(QListWidget *list)
{
    const int index = list->currentRow();
    // A row outside m_entries, a missing item or an unselected one leaves m_current unchanged.
    if (index < 0 || index >= m_entries.size() || !list->currentItem() || !list->currentItem()->isSelected())
        return -1;
    m_current = m_entries.at(index);
    return index;
}

void TModemRAS::FillEntryList(QListWidget *list)
{
    // SelectEntry indexes m_entries by list row, so both must be filled from the same enumeration.
    m_entries = m_provider->Entries();
    list->clear();
    list->addItems(m_entries);
    if (list->count() > 0)
        list->setCurrentRow(0);
}

TDialResult TModemRAS::DialEntry(const QString &entry)
{
    return m_provider->Dial(entry);
}

void TModemRAS::HangUpConnection(qint64 handle)
{
    if (!m_provider->ActiveLinks().isEmpty())
        m_provider->HangUp(handle);
}

void TModemRAS::CheckConnections()
{
    // Ticks must not overlap while a slow provider answers.
    m_timer.stop();
    try {
        // Handles are only added while links are reported, so a link seen once stays remembered
        // after it drops.
        m_links = m_provider->ActiveLinks();
        if (!m_links.isEmpty()) {
            for (const TDialupLink &l : std::as_const(m_links))
                if (!m_remembered.contains(l.Handle))
                    m_remembered << l.Handle;
        } else {
            // Remembered handles are hung up only once the provider reports no link at all, and
            // are then forgotten.
            for (qint64 h : std::as_const(m_remembered))
                m_provider->HangUp(h);
            m_remembered.clear();
        }
    } catch (...) {
    }
    // Also reached after an exception from the provider, which the empty catch absorbs, so polling
    // goes on.
    m_timer.start();
}
