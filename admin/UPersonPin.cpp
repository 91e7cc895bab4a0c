/*
 * Finds a PIN of a given length that no stored PIN begins with. Generate draws candidates through
 * DrawCandidate and tests each with IsFree, stopping at the first free one or once the try count
 * or the elapsed time reaches its bound. After each taken candidate BetweenTries runs, if it is
 * set.
 */
#include "UPersonPin.h"

#include "UDB_Arvelo.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <limits>

TPinGenerator::TPinGenerator(TDataModule_Hosp_Arvelo &dm, int maxTries, int maxMs)
    : m_dm(dm)
    , m_maxTries(maxTries)
    , m_maxMs(maxMs)
{
}

QString TPinGenerator::DrawCandidate(int n)
{
    if (n < 1)
        return QString();
    QRandomGenerator *rng = QRandomGenerator::system();
    if (n <= 19) {
        // 10^19 - 1 still fits an unsigned 64-bit number; reject the top remainder so that
        // every value is equally likely.
        quint64 range = 1;
        for (int i = 0; i < n; ++i)
            range *= 10;
        // The last value of n digits is left out: for n = 4, range is 9999 and r % range gives 0
        // to 9998, so "9999" never appears.
        range -= 1; // values 0 .. 10^n - 2
        // limit is the largest multiple of range that fits; draws at or above it are redrawn, so
        // each remainder is reached by the same number of raw values.
        const quint64 limit = std::numeric_limits<quint64>::max() - std::numeric_limits<quint64>::max() % range;
        quint64 r;
        do
            r = rng->generate64();
        while (r >= limit);
        // For n = 4 and a remainder of 42 the candidate is "0042".
        return QString::number(r % range).rightJustified(n, QLatin1Char('0'));
    }
    // Longer PINs digit by digit; all nines is drawn again.
    QString s;
    do {
        s.clear();
        while (s.size() < n) {
            // Only bytes below 250 are used, so each digit comes from exactly 25 byte values; 250
            // to 255 are discarded.
            const quint32 b = rng->generate() & 0xFF;
            if (b < 250)
                s += QLatin1Char(char('0' + b % 10));
        }
    } while (s.count(QLatin1Char('9')) == n);
    return s;
}

bool TPinGenerator::IsFree(const QString &candidate)
{
    if (IsReservedPin(candidate))
        return false;
    const TSqlLookup r
        = m_dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE PIN STARTING WITH ?"), { candidate });
    return r.ok && r.found && r.value.toLongLong() == 0;
}

QString TPinGenerator::Generate(int n)
{
    if (n < 1)
        return QString();
    QElapsedTimer t;
    t.start();
    // Both bounds are checked before each try, so a maxTries of 0 returns an empty PIN at once.
    for (int i = 0; i < m_maxTries && t.elapsed() < m_maxMs; ++i) {
        const QString candidate = DrawCandidate(n);
        if (IsFree(candidate))
            return candidate;
        if (BetweenTries)
            BetweenTries();
    }
    return QString();
}
