/*
 * Takes a per-module guard on a connection of its own. Take connects, starts a read-committed,
 * no-wait transaction through the Firebird client API on the driver's native handle, and inserts
 * the module's GLOBALLOCKS row in it. The open transaction, kept in m_transaction, is the guard.
 * Release rolls it back and closes the connection, and both Take and the destructor call Release
 * first.
 */
#include "UModuleGuard.h"

#include "UGlobalLock.h"

#include <QSqlDriver>

#include <ibase.h>

namespace {
QString statusText(const ISC_STATUS *status)
{
    QString text;
    char buf[512];
    const ISC_STATUS *p = status;
    // fb_interpret moves p through the status vector, one message per call; the messages are
    // joined with blanks.
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QString::fromUtf8(buf);
    }
    return text;
}

bool dbHandle(const TDataModule_Hosp_Arvelo &dm, isc_db_handle *handle)
{
    const QSqlDatabase db = dm.Database();
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    // The driver's handle is used only when its value has the size of an isc_db_handle; a zero
    // handle counts as no connection.
    if (!h.isValid() || h.metaType().sizeOf() != qsizetype(sizeof(isc_db_handle)))
        return false;
    *handle = *static_cast<const isc_db_handle *>(h.constData());
    return *handle != 0;
}
} // namespace

// The object's address makes the connection name differ between guards in one process.
TModuleGuard::TModuleGuard(int module)
    : m_dm(QStringLiteral("quorPBXImp_guard_%1").arg(quintptr(this)))
    , m_name(QStringLiteral("quorPBXImp Modul %1").arg(module))
{
}

TModuleGuard::~TModuleGuard()
{
    Release();
}

TModuleGuard::TResult TModuleGuard::Take(const TConnectionValues &values, QString *why)
{
    Release();
    auto failed = [why](TResult r, const QString &text) {
        if (why)
            *why = text;
        return r;
    };
    QString error;
    if (!m_dm.ConnectTo(values, &error))
        return failed(TResult::Failed, error);
    // Its transaction stays open for the whole run: not a holder of the ledger lock.
    TGlobalLock::NameConnection(m_dm, m_name, true);
    isc_db_handle db = 0;
    if (!dbHandle(m_dm, &db))
        return failed(TResult::Failed, QStringLiteral("keine Verbindung"));
    // Read committed and no wait: a guard row of a running importer refuses the insert at once.
    static const char tpb[]
        = { isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait };
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    if (isc_start_transaction(status, &tr, 1, &db, short(sizeof tpb), tpb))
        return failed(TResult::Failed, statusText(status));
    // The name is built from the module number only.
    const QByteArray sql = "INSERT INTO GLOBALLOCKS (NAME) VALUES ('" + m_name.toUtf8() + "')";
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr)) {
        const QString text = statusText(status);
        ISC_STATUS_ARRAY ignored;
        isc_rollback_transaction(ignored, &tr);
        // The text decides: the unique constraint's name, an update conflict or a deadlock mean
        // another transaction holds the row; anything else is Failed. The rollback's own status is
        // ignored.
        const bool held = text.contains(QLatin1String("UQ_GLOBALLOCKS"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("conflict"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("deadlock"), Qt::CaseInsensitive);
        return failed(held ? TResult::Held : TResult::Failed, text);
    }
    // Only a successful insert keeps the transaction, and with it the row, open.
    m_transaction = tr;
    return TResult::Taken;
}

bool TModuleGuard::IsHeld()
{
    // A stored transaction is not enough; the connection must also still answer.
    return m_transaction != 0 && m_dm.CheckConnection(false);
}

void TModuleGuard::Release()
{
    if (m_transaction != 0) {
        isc_tr_handle tr = m_transaction;
        ISC_STATUS_ARRAY status;
        isc_rollback_transaction(status, &tr);
        m_transaction = 0;
    }
    // The connection closes even when no guard was taken.
    m_dm.CloseDatabase();
}
