/*
 * Runs SQL through the Firebird client API on the attachment that a Qt connection already holds,
 * and turns Firebird's wire values into QVariants and back. TFbTransaction starts and ends
 * transactions on that attachment. TFbStatement::Impl owns one prepared statement with its input
 * and output descriptors and a buffer for one output row. TFbStatement binds parameters, executes
 * and buffers every row. TFbCursor reuses the same Impl but fetches and decodes one row at a time,
 * including BLOBs and exact numerics. Two file-wide sets record every live transaction and
 * prepared statement, so that FbDropAttachment can release everything tied to an attachment before
 * the connection goes.
 */
#include "UFbStatement.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTime>

#include <ibase.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Firebird counts days from 17.11.1858 and times in units of 100 microseconds.
const QDate kFbEpoch(1858, 11, 17);

// Every Impl holding a prepared statement; prepare inserts it and drop removes it, so
// FbDropAttachment can find the statements of one attachment.
QSet<TFbStatement::Impl *> g_statements;
// Every TFbTransaction with an open handle; Begin inserts it, and Commit or Rollback remove it.
QSet<TFbTransaction *> g_transactions;

// Joins all messages of a status vector with spaces; fb_interpret advances p past each message it
// writes and returns 0 after the last one.
QString statusText(const ISC_STATUS *status)
{
    const ISC_STATUS *p = status;
    char buf[1024];
    QStringList parts;
    while (fb_interpret(buf, sizeof buf, &p) > 0)
        parts << QString::fromUtf8(buf).trimmed();
    return parts.join(QLatin1Char(' '));
}

// A status vector reports an error when its first cluster is isc_arg_gds (1) with a non-zero code;
// error may be null when the caller wants only the verdict.
bool failed(const ISC_STATUS *status, QString *error)
{
    if (!(status[0] == 1 && status[1] != 0))
        return false;
    if (error)
        *error = statusText(status);
    return true;
}

// Descriptor with room for n columns, zero-filled by calloc; at least one slot so that the struct
// is never empty. The caller releases it with std::free.
XSQLDA *newSqlda(int n)
{
    n = qMax(1, n);
    auto *a = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(n)));
    a->version = SQLDA_VERSION1;
    a->sqln = short(n);
    return a;
}

// Info buffers hold integers least significant byte first whatever the host order; isc_vax_integer
// reads len bytes that way.
int vaxInt(const char *p, int len)
{
    return int(isc_vax_integer(p, short(len)));
}

// One bound value: the type the client sends and its bytes; Firebird converts it to the
// parameter's own type, and refuses what does not fit (too long, not a number).
struct TBound
{
    short type = SQL_VARYING;
    short subtype = 0;
    QByteArray data;
    bool isNull = false;
};

// Chooses the client-side type for one parameter from the value itself, not from the described
// type, and leaves the conversion to the engine. Integers of every width go as INT64, floats as
// DOUBLE, and dates and times as their Firebird encodings. Bytes and all other values go as
// VARYING.
TBound bindOf(const QVariant &raw, const XSQLVAR &described)
{
    TBound b;
    // SqlBindValue unwraps the value by the SqlParams rules before its type is looked at.
    const QVariant v = SqlBindValue(raw);
    const int described_type = described.sqltype & ~1;
    // Invalid QVariants and invalid dates or times become NULL; the described type is kept so the
    // engine sees a type it accepts for that parameter.
    if (!v.isValid() || (v.metaType().id() == QMetaType::QDateTime && !v.toDateTime().isValid())
        || (v.metaType().id() == QMetaType::QDate && !v.toDate().isValid())
        || (v.metaType().id() == QMetaType::QTime && !v.toTime().isValid())) {
        b.isNull = true;
        b.type = short(described_type);
        return b;
    }
    // Stores the raw bytes of n in host order, as the client expects for fixed-size types.
    auto number = [&b](auto n, short type) {
        b.type = type;
        b.data = QByteArray(reinterpret_cast<const char *>(&n), sizeof n);
    };
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        number(ISC_INT64(v.toLongLong()), SQL_INT64);
        return b;
    case QMetaType::Bool:
        // A Bool goes as a real BOOLEAN only where the parameter is one; elsewhere it goes as 1 or
        // 0.
        if (described_type == SQL_BOOLEAN) {
            number(FB_BOOLEAN(v.toBool() ? FB_TRUE : FB_FALSE), SQL_BOOLEAN);
        } else {
            number(ISC_INT64(v.toBool() ? 1 : 0), SQL_INT64);
        }
        return b;
    case QMetaType::Double:
    case QMetaType::Float:
        number(double(v.toDouble()), SQL_DOUBLE);
        return b;
    case QMetaType::QDateTime: {
        // The fields as the program sees them, as the driver stores them: no zone arithmetic.
        const QDateTime dt = v.toDateTime();
        ISC_TIMESTAMP ts;
        // Days since the epoch, e.g. 1858-11-18 gives 1; the time is milliseconds times 10 because
        // Firebird counts in 100-microsecond units, so 00:00:01 becomes 10000.
        ts.timestamp_date = ISC_DATE(kFbEpoch.daysTo(dt.date()));
        ts.timestamp_time = ISC_TIME(dt.time().msecsSinceStartOfDay()) * 10;
        number(ts, SQL_TIMESTAMP);
        return b;
    }
    case QMetaType::QDate:
        number(ISC_DATE(kFbEpoch.daysTo(v.toDate())), SQL_TYPE_DATE);
        return b;
    case QMetaType::QTime:
        number(ISC_TIME(v.toTime().msecsSinceStartOfDay()) * 10, SQL_TYPE_TIME);
        return b;
    case QMetaType::QByteArray:
        b.data = v.toByteArray();
        b.subtype = 1; // OCTETS
        break;
    default:
        b.data = v.toString().toUtf8();
        // Text keeps the character set of a text parameter; elsewhere Firebird reads it as a literal.
        b.subtype = (described_type == SQL_TEXT || described_type == SQL_VARYING) ? described.sqlsubtype : 0;
        if (b.subtype == 0 && (described_type == SQL_TEXT || described_type == SQL_VARYING))
            b.subtype = 4; // UTF8, the connection's character set
        break;
    }
    // VARYING data starts with a 2-byte length in host order, e.g. "abc" becomes the short 3
    // followed by a, b, c; Exec later takes the size minus these 2 bytes as sqllen.
    const short len = short(qMin<qsizetype>(b.data.size(), 32765));
    b.data.prepend(reinterpret_cast<const char *>(&len), sizeof len);
    b.type = SQL_VARYING;
    return b;
}

// A null QVariant of the type valueOf would return for that column type, so a NULL still tells its
// column's type; scaled integers are doubles here.
QVariant nullOf(int type, int scale)
{
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
        return scale < 0 ? QVariant(QMetaType::fromType<double>()) : QVariant(QMetaType::fromType<int>());
    case SQL_INT64:
        return scale < 0 ? QVariant(QMetaType::fromType<double>()) : QVariant(QMetaType::fromType<qlonglong>());
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QVariant(QMetaType::fromType<double>());
    case SQL_TIMESTAMP:
        return QVariant(QMetaType::fromType<QDateTime>());
    case SQL_TYPE_DATE:
        return QVariant(QMetaType::fromType<QDate>());
    case SQL_TYPE_TIME:
        return QVariant(QMetaType::fromType<QTime>());
    case SQL_BOOLEAN:
        return QVariant(QMetaType::fromType<bool>());
    default:
        return QVariant(QMetaType::fromType<QString>());
    }
}

// Divides by 10 once per place, e.g. 12345 with scale -2 gives roughly 123.45; a scale of 0 or
// more keeps the integer.
QVariant scaled(qint64 n, int scale)
{
    if (scale >= 0)
        return n;
    double d = double(n);
    for (int i = 0; i < -scale; ++i)
        d /= 10.0;
    return d;
}

// Decodes one output column from its sqldata buffer; sqlind is read only when the column allows
// NULL, which prepare sets for every output column.
QVariant valueOf(const XSQLVAR &x)
{
    const int type = x.sqltype & ~1;
    if ((x.sqltype & 1) && *x.sqlind == -1)
        return nullOf(type, x.sqlscale);
    const char *p = x.sqldata;
    switch (type) {
    case SQL_VARYING: {
        short len;
        std::memcpy(&len, p, sizeof len);
        // The low byte of sqlsubtype is the character set, and 1 marks octets, which stay bytes.
        if ((x.sqlsubtype & 0xFF) == 1)
            return QByteArray(p + 2, len);
        return QString::fromUtf8(p + 2, len);
    }
    case SQL_TEXT:
        if ((x.sqlsubtype & 0xFF) == 1)
            return QByteArray(p, x.sqllen);
        // CHAR data has no length prefix and fills all sqllen bytes, blanks included.
        return QString::fromUtf8(p, x.sqllen);
    case SQL_SHORT: {
        short n;
        std::memcpy(&n, p, sizeof n);
        return x.sqlscale < 0 ? scaled(n, x.sqlscale) : QVariant(int(n));
    }
    case SQL_LONG: {
        ISC_LONG n;
        std::memcpy(&n, p, sizeof n);
        return x.sqlscale < 0 ? scaled(n, x.sqlscale) : QVariant(int(n));
    }
    case SQL_INT64: {
        ISC_INT64 n;
        std::memcpy(&n, p, sizeof n);
        return x.sqlscale < 0 ? scaled(n, x.sqlscale) : QVariant(qlonglong(n));
    }
    case SQL_FLOAT: {
        float f;
        std::memcpy(&f, p, sizeof f);
        return double(f);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double d;
        std::memcpy(&d, p, sizeof d);
        return d;
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        return QDateTime(
            kFbEpoch.addDays(ts.timestamp_date), QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10)));
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, p, sizeof d);
        return kFbEpoch.addDays(d);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, p, sizeof t);
        return QTime::fromMSecsSinceStartOfDay(int(t / 10));
    }
    case SQL_BOOLEAN:
        // FB_BOOLEAN is one byte, so it needs no memcpy for alignment.
        return *reinterpret_cast<const FB_BOOLEAN *>(p) != FB_FALSE;
    default:
        return QVariant(); // blobs and arrays are not read through here
    }
}
} // namespace

QString TFbDecimal::Text(QChar point) const
{
    // The magnitude as unsigned, so that the smallest BIGINT keeps its digits.
    const quint64 magnitude = Units < 0 ? quint64(0) - quint64(Units) : quint64(Units);
    QString digits = QString::number(magnitude);
    if (Places > 0) {
        // Pads so that one digit stays before the point, e.g. Units -12 and Places 4: "12" becomes
        // "00012", then "0.0012", then "-0.0012".
        if (digits.size() <= Places)
            digits.prepend(QString(Places - digits.size() + 1, QLatin1Char('0')));
        digits.insert(digits.size() - Places, point);
    }
    if (Units < 0)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

double TFbDecimal::ToDouble() const
{
    // Through the text: dividing by 10 per place would add a rounding error at each step.
    return Text().toDouble();
}

int TFbDecimal::SignificantDigits() const
{
    // Trailing zeros are stripped first, then the remaining digits counted, e.g. 12300 gives 123
    // and so 3.
    quint64 m = Units < 0 ? quint64(0) - quint64(Units) : quint64(Units);
    if (m == 0)
        return 0;
    while (m % 10 == 0)
        m /= 10;
    int n = 0;
    for (; m > 0; m /= 10)
        ++n;
    return n;
}

namespace {
void RegisterDecimal()
{
    static const bool done = QMetaType::registerConverter<TFbDecimal, double>(&TFbDecimal::ToDouble);
    Q_UNUSED(done);
}
} // namespace

unsigned int FbAttachment(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return 0;
    // QIBASE hands out its isc_db_handle.
    const QVariant h = db.driver()->handle();
    // The handle is read only when the variant's type has exactly the size of isc_db_handle, so no
    // other driver's handle is misread.
    if (!h.isValid() || h.metaType().sizeOf() != qsizetype(sizeof(isc_db_handle)))
        return 0;
    return *static_cast<const isc_db_handle *>(h.constData());
}

void FbCancelOperation(unsigned int attachment)
{
    if (!attachment)
        return;
    // The client takes the handle by pointer, so it is copied into a local; the status is not
    // examined.
    isc_db_handle handle = attachment;
    ISC_STATUS_ARRAY status;
    fb_cancel_operation(status, &handle, fb_cancel_raise);
}

// ---------------------------------------------------------------- TFbTransaction

TFbTransaction::~TFbTransaction()
{
    // Rollback does nothing when no transaction is open.
    Rollback();
}

bool TFbTransaction::Begin(const QSqlDatabase &db, QString *error, TIsolation isolation, int lockTimeoutSeconds)
{
    // Ends any transaction this object still holds, so that its handle is neither lost nor reused.
    Rollback();
    m_db = FbAttachment(db);
    if (!m_db) {
        if (error)
            *error = QStringLiteral("keine Datenbankverbindung");
        return false;
    }
    // The transaction parameter blocks: read committed with record versions reads the latest
    // committed version instead of waiting on it, concurrency is a snapshot, and all three wait on
    // locks.
    static const char readCommitted[]
        = { isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait };
    static const char snapshot[] = { isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait };
    static const char readOnly[] = { isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_wait };
    QByteArray tpb = isolation == TIsolation::ReadCommitted ? QByteArray(readCommitted, sizeof readCommitted)
        : isolation == TIsolation::Snapshot                 ? QByteArray(snapshot, sizeof snapshot)
                                                            : QByteArray(readOnly, sizeof readOnly);
    if (lockTimeoutSeconds > 0) {
        // The value follows its length, least significant byte first.
        const quint32 t = quint32(lockTimeoutSeconds);
        // For example 30 seconds appends the tag, the length 4, then the bytes 0x1E, 0, 0, 0.
        tpb += char(isc_tpb_lock_timeout);
        tpb += char(4);
        for (int shift = 0; shift < 32; shift += 8)
            tpb += char((t >> shift) & 0xff);
    }
    ISC_STATUS_ARRAY status;
    isc_db_handle dbh = m_db;
    // m_tr must be 0 on entry, which Rollback above ensures.
    isc_start_transaction(status, &m_tr, 1, &dbh, short(tpb.size()), tpb.data());
    if (failed(status, error)) {
        m_tr = 0;
        return false;
    }
    g_transactions.insert(this);
    return true;
}

bool TFbTransaction::Commit(QString *error)
{
    if (!m_tr) {
        if (error)
            *error = QStringLiteral("no open transaction");
        return false;
    }
    ISC_STATUS_ARRAY status;
    // On success the client sets m_tr to 0 itself; it is cleared again below so the object's state
    // never depends on that.
    isc_commit_transaction(status, &m_tr);
    if (failed(status, error)) {
        Rollback(); // what the engine kept of the failed transaction must not linger
        return false;
    }
    m_tr = 0;
    g_transactions.remove(this);
    return true;
}

void TFbTransaction::Rollback()
{
    if (!m_tr)
        return;
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &m_tr);
    // The handle is cleared even when the rollback fails, so the object always ends inactive.
    m_tr = 0; // a transaction of a lost attachment is gone with it
    g_transactions.remove(this);
}

// ---------------------------------------------------------------- TFbStatement

struct TFbStatement::Impl
{
    // State of one prepared statement, shared by TFbStatement and TFbCursor.
    QString sql;
    isc_db_handle db = 0;
    isc_stmt_handle stmt = 0;
    // Read from isc_info_sql_stmt_type after preparing; 0 when the answer could not be read.
    int type = 0; // isc_info_sql_stmt_*
    XSQLDA *in = nullptr;
    XSQLDA *out = nullptr;
    // Exec overwrites sqltype and sqlsubtype of each input slot with the bound value's type, so
    // the described ones are kept here and restored before each bind.
    std::vector<short> inType, inSubtype; // as described, before a value is bound
    // One output row; each output sqldata points into it, so it must not be resized while the
    // descriptor is in use.
    std::vector<char> outBuf;
    std::vector<short> outInd;
    std::vector<short> inInd;
    QList<QVariantList> rows;
    int affected = 0;

    bool prepare(TFbTransaction &tx, QString *error);
    void drop();
    bool info(char item, char *buf, int size, QString *error);
    int countAffected();
};

// Safe to call repeatedly: it frees the handle and descriptors, resets every pointer, and leaves
// the Impl ready for a new prepare.
void TFbStatement::Impl::drop()
{
    if (stmt) {
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, &stmt, DSQL_drop);
        stmt = 0;
    }
    std::free(in);
    std::free(out);
    in = out = nullptr;
    db = 0;
    g_statements.remove(this);
}

bool TFbStatement::Impl::info(char item, char *buf, int size, QString *error)
{
    ISC_STATUS_ARRAY status;
    isc_dsql_sql_info(status, &stmt, 1, &item, short(size), buf);
    return !failed(status, error);
}

// Prepares sql on the transaction's attachment and sets up both descriptors; on any failure drop
// leaves nothing allocated and nothing registered.
bool TFbStatement::Impl::prepare(TFbTransaction &tx, QString *error)
{
    drop();
    db = tx.Attachment();
    ISC_STATUS_ARRAY status;
    isc_dsql_allocate_statement(status, &db, &stmt);
    if (failed(status, error)) {
        stmt = 0;
        db = 0;
        return false;
    }
    g_statements.insert(this);
    const QByteArray text = sql.toUtf8();
    // Sixteen output slots first; when the statement has more columns, sqld exceeds sqln and it is
    // described again with exactly that many.
    out = newSqlda(16);
    isc_dsql_prepare(status, tx.Handle(), &stmt, 0, text.constData(), SQL_DIALECT_V6, out);
    if (failed(status, error)) {
        drop();
        return false;
    }
    if (out->sqld > out->sqln) {
        const int n = out->sqld;
        std::free(out);
        out = newSqlda(n);
        isc_dsql_describe(status, &stmt, SQLDA_VERSION1, out);
        if (failed(status, error)) {
            drop();
            return false;
        }
    }
    in = newSqlda(16);
    // The same two-step sizing for the parameters.
    isc_dsql_describe_bind(status, &stmt, SQLDA_VERSION1, in);
    if (!failed(status, error) && in->sqld > in->sqln) {
        const int n = in->sqld;
        std::free(in);
        in = newSqlda(n);
        isc_dsql_describe_bind(status, &stmt, SQLDA_VERSION1, in);
    }
    if (failed(status, error)) {
        drop();
        return false;
    }
    char buf[16];
    if (!info(isc_info_sql_stmt_type, buf, sizeof buf, error)) {
        drop();
        return false;
    }
    // The answer is the item byte, a 2-byte length, then the value of that length.
    type = buf[0] == isc_info_sql_stmt_type ? vaxInt(buf + 3, vaxInt(buf + 1, 2)) : 0;

    inType.resize(in->sqld);
    inSubtype.resize(in->sqld);
    inInd.assign(in->sqld, 0);
    for (int i = 0; i < in->sqld; ++i) {
        // sqlind is always set, even if the parameter is not nullable, because Exec marks every
        // bound value as nullable.
        inType[i] = in->sqlvar[i].sqltype & ~1;
        inSubtype[i] = in->sqlvar[i].sqlsubtype;
        in->sqlvar[i].sqlind = &inInd[i];
    }
    // Room for each column, aligned for its type.
    std::vector<size_t> offsets(out->sqld);
    size_t size = 0;
    for (int i = 0; i < out->sqld; ++i) {
        const XSQLVAR &x = out->sqlvar[i];
        // VARYING columns need 2 more bytes for their length prefix.
        const size_t len = (x.sqltype & ~1) == SQL_VARYING ? size_t(x.sqllen) + 2 : size_t(x.sqllen);
        // Each column starts on a multiple of 8, e.g. a VARCHAR(10) takes bytes 0 to 11, so a
        // following BIGINT starts at 16.
        size = (size + 7) & ~size_t(7);
        offsets[i] = size;
        size += len;
    }
    outBuf.assign(size + 8, 0);
    outInd.assign(out->sqld, 0);
    for (int i = 0; i < out->sqld; ++i) {
        out->sqlvar[i].sqldata = outBuf.data() + offsets[i];
        out->sqlvar[i].sqlind = &outInd[i];
        // With the null flag set, the client always writes the indicator, which valueOf and
        // TFbCursor::Value read.
        out->sqlvar[i].sqltype |= 1; // every column may deliver NULL
    }
    return true;
}

// Sums the insert, update and delete counts of isc_info_sql_records; select counts and unknown
// items are skipped by their length. Returns 0 when the answer cannot be read.
int TFbStatement::Impl::countAffected()
{
    char buf[64];
    if (!info(isc_info_sql_records, buf, sizeof buf, nullptr) || buf[0] != isc_info_sql_records)
        return 0;
    int n = 0;
    // Skips the item byte and the 2-byte total length to reach the first sub-item, each being an
    // item byte, a 2-byte length and the value.
    const char *p = buf + 3;
    const char *const end = buf + sizeof buf;
    while (p < end && *p != isc_info_end) {
        const char item = *p++;
        const int len = vaxInt(p, 2);
        p += 2;
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count || item == isc_info_req_delete_count)
            n += vaxInt(p, len);
        p += len;
    }
    return n;
}

TFbStatement::TFbStatement(const QString &sql)
    : d(std::make_unique<Impl>())
{
    d->sql = sql;
}

TFbStatement::~TFbStatement()
{
    // Releases the handle and unregisters the Impl before unique_ptr deletes it, so
    // FbDropAttachment never sees a dead pointer.
    d->drop();
}

QString TFbStatement::Sql() const
{
    return d->sql;
}

bool TFbStatement::IsPrepared() const
{
    return d->stmt != 0;
}

int TFbStatement::RowCount() const
{
    return int(d->rows.size());
}

QVariant TFbStatement::Value(int row, int col) const
{
    // Both indices are checked, so an empty result or a bad column gives an invalid QVariant.
    if (row < 0 || row >= d->rows.size() || col < 0 || col >= d->rows.at(row).size())
        return QVariant();
    return d->rows.at(row).at(col);
}

const QList<QVariantList> &TFbStatement::Rows() const
{
    return d->rows;
}

int TFbStatement::RowsAffected() const
{
    return d->affected;
}

void TFbStatement::Drop()
{
    d->drop();
}

bool TFbStatement::Exec(TFbTransaction &tx, const SqlParams &params, QString *error)
{
    // Earlier results are cleared first, so a failed Exec never leaves stale rows or counts.
    d->rows.clear();
    d->affected = 0;
    if (!tx.IsActive()) {
        if (error)
            *error = QStringLiteral("no open transaction");
        return false;
    }
    // Prepares lazily, and again when the transaction runs on another attachment, as after
    // reconnecting.
    if ((!d->stmt || d->db != tx.Attachment()) && !d->prepare(tx, error))
        return false;
    if (params.size() != d->in->sqld) {
        if (error)
            *error = QStringLiteral("Anzahl der Parameter passt nicht: %1 erwartet, %2 angegeben")
                         .arg(d->in->sqld)
                         .arg(params.size());
        return false;
    }
    // The bound values must outlive the execute below, because sqldata points into their buffers.
    std::vector<TBound> bound(params.size());
    for (int i = 0; i < params.size(); ++i) {
        XSQLVAR &x = d->in->sqlvar[i];
        x.sqltype = d->inType[i];
        x.sqlsubtype = d->inSubtype[i];
        bound[i] = bindOf(params.at(i), x);
        TBound &b = bound[i];
        x.sqltype = short(b.type | 1);
        x.sqlscale = 0;
        x.sqlsubtype = b.subtype;
        if (b.isNull) {
            d->inInd[i] = -1;
            // A NULL needs a non-null data pointer, though the engine reads only the indicator;
            // this shared buffer serves every NULL.
            static char none[16];
            x.sqldata = none;
        } else {
            d->inInd[i] = 0;
            x.sqllen = short(b.type == SQL_VARYING ? b.data.size() - 2 : b.data.size());
            x.sqldata = b.data.data();
        }
    }
    ISC_STATUS_ARRAY status;
    // The client takes no descriptor for statements without parameters.
    XSQLDA *in = d->in->sqld > 0 ? d->in : nullptr;
    if (d->type == isc_info_sql_stmt_select || d->type == isc_info_sql_stmt_select_for_upd) {
        isc_dsql_execute(status, tx.Handle(), &d->stmt, SQLDA_VERSION1, in);
        if (failed(status, error))
            return false;
        ISC_STATUS rc;
        while ((rc = isc_dsql_fetch(status, &d->stmt, SQLDA_VERSION1, d->out)) == 0) {
            QVariantList row;
            row.reserve(d->out->sqld);
            for (int c = 0; c < d->out->sqld; ++c)
                row.append(valueOf(d->out->sqlvar[c]));
            d->rows.append(row);
        }
        // Return code 100 is the normal end of the cursor; any other non-zero is an error whose
        // text is reported.
        const bool fetchFailed = rc != 100 && failed(status, error);
        ISC_STATUS_ARRAY closeStatus;
        // DSQL_close closes only the cursor and keeps the statement prepared for the next Exec.
        isc_dsql_free_statement(closeStatus, &d->stmt, DSQL_close);
        return !fetchFailed;
    }
    if (d->out->sqld > 0) {
        // RETURNING, or a procedure's outputs: one row.
        isc_dsql_execute2(status, tx.Handle(), &d->stmt, SQLDA_VERSION1, in, d->out);
        if (failed(status, error))
            return false;
        QVariantList row;
        for (int c = 0; c < d->out->sqld; ++c)
            row.append(valueOf(d->out->sqlvar[c]));
        d->rows.append(row);
    } else {
        isc_dsql_execute(status, tx.Handle(), &d->stmt, SQLDA_VERSION1, in);
        if (failed(status, error))
            return false;
    }
    if (d->type == isc_info_sql_stmt_insert || d->type == isc_info_sql_stmt_update
        || d->type == isc_info_sql_stmt_delete || d->type == isc_info_sql_stmt_exec_procedure)
        d->affected = d->countAffected();
    return true;
}

void FbDropAttachment(const QSqlDatabase &db)
{
    const unsigned int h = FbAttachment(db);
    if (!h)
        return;
    // Copies of the sets are iterated because Rollback and drop remove entries from the originals.
    for (TFbTransaction *t : QSet<TFbTransaction *>(g_transactions))
        if (t->Attachment() == h)
            t->Rollback();
    for (TFbStatement::Impl *s : QSet<TFbStatement::Impl *>(g_statements))
        if (s->db == h)
            s->drop();
}

// ---------------------------------------------------------------- TFbCursor

struct TFbCursor::Impl
{
    // Owned by value, so the cursor's statement is registered and dropped like any TFbStatement's.
    TFbStatement::Impl st;
    // Not owned; it must outlive the cursor's use.
    TFbTransaction *tx = nullptr;
    bool open = false;
    QString error;

    // Errors reading the BLOB are stored in error, which Error() returns.
    QVariant blob(const XSQLVAR &x);
};

QVariant TFbCursor::Impl::blob(const XSQLVAR &x)
{
    // Subtype 1 is a text BLOB, decoded as UTF-8; every other subtype comes back as bytes.
    const bool text = x.sqlsubtype == 1;
    if ((x.sqltype & 1) && *x.sqlind == -1)
        return text ? QVariant(QMetaType::fromType<QString>()) : QVariant(QMetaType::fromType<QByteArray>());
    ISC_QUAD id;
    // The column holds only the BLOB id; the contents are read through a separate blob handle in
    // the same transaction.
    std::memcpy(&id, x.sqldata, sizeof id);
    ISC_STATUS_ARRAY status;
    isc_db_handle dbh = st.db;
    isc_blob_handle bh = 0;
    QByteArray bytes;
    isc_open_blob2(status, &dbh, tx->Handle(), &bh, &id, 0, nullptr);
    if (failed(status, &error))
        return QVariant();
    char buf[32768];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS rc = isc_get_segment(status, &bh, &got, sizeof buf, buf);
        // isc_segment means the buffer held only part of a segment, so reading goes on; any other
        // non-zero code, including the end of the BLOB, ends the loop.
        if (rc != 0 && rc != isc_segment)
            break;
        bytes.append(buf, got);
    }
    ISC_STATUS_ARRAY closeStatus;
    isc_close_blob(closeStatus, &bh);
    if (text)
        return QString::fromUtf8(bytes);
    return bytes;
}

TFbCursor::TFbCursor()
    : d(std::make_unique<Impl>())
{
    RegisterDecimal();
}

TFbCursor::~TFbCursor()
{
    Close();
    d->st.drop();
}

bool TFbCursor::Prepare(TFbTransaction &tx, const QString &sql, QString *error)
{
    // A previous open cursor is closed before its statement is replaced.
    Close();
    d->error.clear();
    d->tx = &tx;
    d->st.sql = sql;
    if (!tx.IsActive()) {
        if (error)
            *error = QStringLiteral("no open transaction");
        return false;
    }
    return d->st.prepare(tx, error);
}

int TFbCursor::StatementType() const
{
    return d->st.stmt ? d->st.type : 0;
}

bool TFbCursor::Execute(QString *error)
{
    // An already open cursor is closed first, so Execute can run the statement again.
    Close();
    if (!d->st.stmt || !d->tx || !d->tx->IsActive()) {
        if (error)
            *error = QStringLiteral("no prepared statement");
        return false;
    }
    // Execute binds no parameters, so a statement with any parameter is refused.
    if (d->st.in->sqld > 0) {
        if (error)
            *error = QStringLiteral("Anzahl der Parameter passt nicht: %1 erwartet, 0 angegeben").arg(d->st.in->sqld);
        return false;
    }
    ISC_STATUS_ARRAY status;
    isc_dsql_execute(status, d->tx->Handle(), &d->st.stmt, SQLDA_VERSION1, nullptr);
    if (failed(status, error))
        return false;
    // Statements without output columns run to completion here and leave no cursor to fetch from.
    d->open = d->st.out->sqld > 0;
    return true;
}

bool TFbCursor::IsOpen() const
{
    return d->open;
}

int TFbCursor::ColumnCount() const
{
    return d->st.out && d->st.stmt ? d->st.out->sqld : 0;
}

QString TFbCursor::ColumnName(int col) const
{
    if (col < 0 || col >= ColumnCount())
        return QString();
    const XSQLVAR &x = d->st.out->sqlvar[col];
    return QString::fromUtf8(x.aliasname, x.aliasname_length);
}

QMetaType TFbCursor::ColumnType(int col) const
{
    if (col < 0 || col >= ColumnCount())
        return QMetaType();
    const XSQLVAR &x = d->st.out->sqlvar[col];
    const int type = x.sqltype & ~1;
    if (type == SQL_BLOB)
        return x.sqlsubtype == 1 ? QMetaType::fromType<QString>() : QMetaType::fromType<QByteArray>();
    if ((type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && x.sqlscale < 0)
        return QMetaType::fromType<TFbDecimal>();
    if ((type == SQL_TEXT || type == SQL_VARYING) && (x.sqlsubtype & 0xFF) == 1)
        return QMetaType::fromType<QByteArray>();
    // The remaining types share valueOf's null types, e.g. an INTEGER without scale gives int.
    return nullOf(type, x.sqlscale).metaType();
}

int TFbCursor::ColumnScale(int col) const
{
    if (col < 0 || col >= ColumnCount())
        return 0;
    const XSQLVAR &x = d->st.out->sqlvar[col];
    const int type = x.sqltype & ~1;
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64 ? x.sqlscale : 0;
}

bool TFbCursor::Next()
{
    if (!d->open)
        return false;
    ISC_STATUS_ARRAY status;
    // Fills the output buffer set up by prepare; Value decodes from it until the next fetch.
    const ISC_STATUS rc = isc_dsql_fetch(status, &d->st.stmt, SQLDA_VERSION1, d->st.out);
    if (rc == 0)
        return true;
    // Code 100 ends the result without an error; in both cases the cursor is closed.
    if (rc != 100)
        failed(status, &d->error);
    Close();
    return false;
}

QString TFbCursor::Error() const
{
    return d->error;
}

QVariant TFbCursor::Value(int col) const
{
    if (col < 0 || col >= ColumnCount())
        return QVariant();
    const XSQLVAR &x = d->st.out->sqlvar[col];
    const int type = x.sqltype & ~1;
    if (type == SQL_BLOB)
        return d->blob(x);
    // For nullable columns, an indicator of -1 marks NULL.
    const bool isNull = (x.sqltype & 1) && *x.sqlind == -1;
    if ((type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && x.sqlscale < 0) {
        if (isNull)
            return QVariant(QMetaType::fromType<TFbDecimal>());
        // The scaled integer as stored.
        qint64 n = 0;
        if (type == SQL_SHORT) {
            short v;
            std::memcpy(&v, x.sqldata, sizeof v);
            n = v;
        } else if (type == SQL_LONG) {
            ISC_LONG v;
            std::memcpy(&v, x.sqldata, sizeof v);
            n = v;
        } else {
            ISC_INT64 v;
            std::memcpy(&v, x.sqldata, sizeof v);
            n = v;
        }
        // Units hold the stored integer and Places the negated scale, e.g. 12345 with scale -2
        // becomes Units 12345, Places 2.
        return QVariant::fromValue(TFbDecimal { n, -x.sqlscale });
    }
    if (type == SQL_TIMESTAMP && !((x.sqltype & 1) && *x.sqlind == -1)) {
        // The stored wall-clock time as it stands: a time that the local clock skips when it
        // changes to summer time stays as it was stored, and no time zone is looked up per value.
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, x.sqldata, sizeof ts);
        return QDateTime(
            kFbEpoch.addDays(ts.timestamp_date), QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10)), Qt::UTC);
    }
    QVariant v = valueOf(x);
    if (type == SQL_TEXT && v.metaType().id() == QMetaType::QString && !v.isNull()) {
        // A CHAR(n) of the UTF-8 connection arrives as 4n bytes padded with blanks.
        QString s = v.toString();
        qsizetype n = s.size();
        while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
            --n;
        s.truncate(n);
        v = s;
    }
    return v;
}

void TFbCursor::Close()
{
    // DSQL_close keeps the statement prepared, so Execute can open it again.
    if (d->open && d->st.stmt) {
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, &d->st.stmt, DSQL_close);
    }
    d->open = false;
}
