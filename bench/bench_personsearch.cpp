// Person search on a site of 200,000 persons: the time from a changed search text to a filled
// first screen of the list (the statement built, opened and its first batch of rows fetched),
// for a surname prefix and for a birth date. The site is built by quorpbx-benchsite (ten years of
// stays) when it lies beside this program, else filled here. Each search takes turns with a baseline run in the
// same process: the same columns of one person read by its key, so the ratio shows what the
// search itself costs on top of a statement round trip. The plans are printed to show which
// indexes the searches use.
//
// Usage: bench_personsearch [persons] [rounds]

#include "FreshDatabase.h"
#include "UDB_Arvelo.h"
#include "UFirebirdEnv.h"
#include "UPersonListModel.h"
#include "UPersonSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// Fresh statistics, as a site's database has them once its indexes were rebuilt.
void SetStatistics(TDataModule_Hosp_Arvelo &dm)
{
    for (const char *ix : { "IX_PIN_NAME", "IX_PIN_VORNAME", "IX_PIN_GEBTAG", "IX_PIN_ENTLASSUNG", "IX_PIN_PIN" })
        dm.ExecSQL(QStringLiteral("SET STATISTICS INDEX %1").arg(QLatin1String(ix)));
}

// The site of ten years built by quorpbx-benchsite (stays of 2 to 30 days, so most persons are
// discharged); false when the tool is not there or fails.
bool BuildSite(const QString &path, int persons)
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/quorpbx-benchsite");
    if (!QFileInfo::exists(tool))
        return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(tool,
        { path, QStringLiteral("--persons"), QString::number(persons), QStringLiteral("--calls"), QStringLiteral("0"),
            QStringLiteral("--days"), QStringLiteral("3650") });
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Without the site builder: persons of many years, about 1.5 % current, the others
// discharged over ten years.
bool Fill(TDataModule_Hosp_Arvelo &dm, int n)
{
    const QString block = QStringLiteral(
        "EXECUTE BLOCK AS "
        "DECLARE i INTEGER = 0; DECLARE s VARCHAR(40); DECLARE f VARCHAR(40); "
        "BEGIN "
        "  WHILE (i < %1) DO BEGIN "
        "    s = ASCII_CHAR(65 + MOD(i * 7, 26)) || ASCII_CHAR(97 + MOD(i * 13, 26)) || "
        "        ASCII_CHAR(97 + MOD(i * 17, 26)) || ASCII_CHAR(97 + MOD(i * 31, 26)) || 'er'; "
        "    f = ASCII_CHAR(65 + MOD(i * 11, 26)) || ASCII_CHAR(97 + MOD(i * 19, 26)) || 'na'; "
        "    INSERT INTO PIN (PIN, NAME, VORNAME, GEBTAG, AUFNAHME, ENTLASSUNG, TARIFIDX, STATUS) VALUES ("
        "      LPAD(:i, 7, '0'), :s, :f, DATEADD(MOD(:i * 7919, 30000) DAY TO DATE '1930-01-01'), "
        "      DATEADD(-MOD(:i, 3650) - 5 DAY TO CURRENT_DATE), "
        "      IIF(MOD(:i, 67) = 0, NULL, DATEADD(-MOD(:i, 3650) DAY TO CURRENT_DATE)), "
        "      MOD(:i, 4) + 1, IIF(MOD(:i, 67) = 0, 'F', 'E')); "
        "    i = i + 1; "
        "  END "
        "END");
    QString why;
    if (!dm.ExecSQL(block.arg(n), {}, &why)) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(why));
        return false;
    }
    // Fresh statistics, as a site's database has them after its indexes were built.
    for (const char *ix : { "IX_PIN_NAME", "IX_PIN_VORNAME", "IX_PIN_GEBTAG", "IX_PIN_ENTLASSUNG", "IX_PIN_PIN" })
        dm.ExecSQL(QStringLiteral("SET STATISTICS INDEX %1").arg(QLatin1String(ix)));
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The plan of a statement through isql-fb, with the values written in.
QString Plan(const FreshDatabase &fdb, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("isql-fb"),
        { QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), fdb.path() });
    p.write(("SET PLANONLY ON;\n" + sql + ";\n").toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SelectFirebirdRuntime();
    const int persons = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 200;
    double searchName = 0, searchDate = 0, base = 0;
    {
        FreshDatabase fdb;
        if (!fdb.isValid()) {
            std::fprintf(stderr, "no database: %s\n", qPrintable(fdb.error()));
            return 1;
        }
        TDataModule_Hosp_Arvelo dm;
        QElapsedTimer fill;
        fill.start();
        // The site goes into the fresh database itself: this process may use one database file
        // only (the engine reads its lock folder once), and the plans below are taken there too.
        const bool built = BuildSite(fdb.path(), persons);
        QString why;
        if (!fdb.connect(dm, &why)) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(fdb.path()), qPrintable(why));
            return 1;
        }
        if (!built && !Fill(dm, persons))
            return 1;
        SetStatistics(dm);
        std::printf("site (%s): %d persons, %d current (built in %.1f s)\n", built ? "quorpbx-benchsite" : "own fill",
            persons, dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE ENTLASSUNG IS NULL")).value.toInt(),
            fill.elapsed() / 1000.0);

        const QSet<QString> columns = ReadPinColumns(dm);
        TPersonListModel model(dm);
        std::mt19937 rng(7);
        const char *prefixes[] = { "M", "Ma", "Mb", "S", "Sc", "B", "Ka", "Zq", "W", "Pe" };
        auto input = [] {
            TPersonSearchInput in;
            in.tariffRights = QStringLiteral("1,2,3,4");
            in.showPinColumn = true;
            return in;
        };
        auto timeOpen = [&](const TPersonSearchInput &in, int *rows) {
            QElapsedTimer t;
            t.start();
            const TPersonSearch s = BuildPersonSearch(in, columns);
            if (!model.Open(s, s.headers))
                std::fprintf(stderr, "open failed: %s\n", qPrintable(s.sql));
            const double ms = t.nsecsElapsed() / 1e6;
            if (rows)
                *rows = model.rowCount();
            return ms;
        };
        std::vector<double> name, date, baseline;
        int nameRows = 0, dateRows = 0;
        for (int r = 0; r < rounds; ++r) {
            TPersonSearchInput in = input();
            in.name = QString::fromUtf8(prefixes[r % std::size(prefixes)]);
            int rows = 0;
            name.push_back(timeOpen(in, &rows));
            nameRows += rows;

            // The baseline: the same columns of one person by its key.
            TPersonSearch one = BuildPersonSearch(input(), columns);
            one.sql = QStringLiteral("SELECT ") + PersonSearchColumns(true).join(QStringLiteral(", "))
                + QStringLiteral(" FROM PIN WHERE PATID = ?");
            one.params = { int(rng() % persons) + 1 };
            QElapsedTimer t;
            t.start();
            model.Open(one, one.headers);
            baseline.push_back(t.nsecsElapsed() / 1e6);

            in = input();
            // A birthday the site builder gives (the own fill spreads birthdays over 1930 .. 2011).
            const int n = int(rng() % persons) + 1;
            in.gebDatum = QDate(1930 + n % 70, 1 + n % 12, 1 + n % 28).toString(QStringLiteral("dd.MM.yyyy"));
            date.push_back(timeOpen(in, &rows));
            dateRows += rows;
        }
        searchName = Median(name);
        searchDate = Median(date);
        base = Median(baseline);
        std::printf("first screen, median of %d: surname prefix %.2f ms (%.1f rows on screen), birth date %.2f ms "
                    "(%.1f rows), baseline by key %.2f ms\n",
            rounds, searchName, double(nameRows) / rounds, searchDate, double(dateRows) / rounds, base);
        std::printf("ratio to baseline: surname %.2f, birth date %.2f\n", searchName / base, searchDate / base);
        model.Close();

        TPersonSearchInput in = input();
        in.name = QStringLiteral("Ma");
        TPersonSearch s = BuildPersonSearch(in, columns);
        QString sql = s.sql;
        sql.replace(QStringLiteral("STARTING WITH ?"), QStringLiteral("STARTING WITH 'Ma'"));
        sql.replace(QStringLiteral("CAST(? AS INTEGER)"), QStringLiteral("CAST(7 AS INTEGER)"));
        sql.replace(QStringLiteral("IN (?,?,?,?)"), QStringLiteral("IN (1,2,3,4)"));
        std::printf("plan, surname: %s\n", qPrintable(Plan(fdb, sql)));
        in = input();
        in.gebDatum = QStringLiteral("01.03.1950");
        sql = BuildPersonSearch(in, columns).sql;
        sql.replace(QStringLiteral("GEBTAG = ?"), QStringLiteral("GEBTAG = DATE '1950-03-01'"));
        sql.replace(QStringLiteral("CAST(? AS INTEGER)"), QStringLiteral("CAST(7 AS INTEGER)"));
        sql.replace(QStringLiteral("IN (?,?,?,?)"), QStringLiteral("IN (1,2,3,4)"));
        std::printf("plan, birth date: %s\n", qPrintable(Plan(fdb, sql)));
        dm.CloseDatabase();
    }
    ShutdownFirebirdClient();
    const bool met = searchName < 30 && searchDate < 30;
    std::printf("target under 30 ms: %s\n", met ? "met" : "missed");
    return met ? 0 : 2;
}
