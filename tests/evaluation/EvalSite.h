/*
 * Provides a test fixture around a fresh database for the call-evaluation tests, plus free helpers
 * that inspect rendered output. The constructor connects `fdb` to the member data module `dm`,
 * installs `dm` as the global `DataModule_Hosp_Arvelo` and sets `UserRights`. The destructor
 * resets both globals. The row helpers fill TARIF, NST, PIN and CALLS through `exec`, which only
 * warns on failure, so callers should check `ok` before relying on any of them. The free functions
 * parse date-time text, map a chart value to pixel coordinates in the view, classify pixel
 * colours, render the first page of a PDF, and count matching pixels.
 */
#pragma once

// A small evaluation site for the page tests: a fresh database set as the program's database
// module, tariffs, extensions, persons and calls, and helpers that look at rendered charts.

#include "FreshDatabase.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"
#include "USqlBind.h"

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class EvalSite
{
public:
    EvalSite()
    {
        // Short-circuit: `connect` is not tried when `fdb` is invalid, and `ok` stays false.
        ok = fdb.isValid() && fdb.connect(dm);
        DataModule_Hosp_Arvelo = &dm;
        UserRights = QStringLiteral(",T0,T1,T2,T10,KX,");
    }
    ~EvalSite()
    {
        // Reset so the global is not left pointing at the destroyed member module.
        DataModule_Hosp_Arvelo = nullptr;
        UserRights.clear();
    }

    // Empties the tables the evaluations read, so that one database serves a whole test class.
    void clear()
    {
        // The table names are fixed literals, so they are concatenated rather than bound; a failed
        // delete only produces a warning.
        for (const char *table : { "CALLS", "NST", "PIN", "TARIF" })
            exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }

    // Returns the result of `ExecSQL`; on failure it logs the statement together with the driver's
    // error text and carries on.
    bool exec(const QString &sql, const SqlParams &params = {})
    {
        QString error;
        const bool done = dm.ExecSQL(sql, params, &error);
        if (!done)
            qWarning("%s: %s", qPrintable(sql), qPrintable(error));
        return done;
    }
    void tariff(int idx, const QString &name)
    {
        exec(QStringLiteral("INSERT INTO TARIF (IDX, BEZEICHNUNG) VALUES (?, ?)"), { idx, name });
    }
    // `dept` and `cost` are `QVariant`s so a caller can pass an empty `QVariant()` for an
    // extension with no department or cost centre.
    void nst(const QString &nst, int tariff, const QVariant &dept, const QVariant &cost, const QString &isPin = "F")
    {
        exec(QStringLiteral("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN) VALUES (?, ?, ?, ?, ?)"),
            { nst, tariff, dept, cost, isPin });
    }
    // Returns the person number.
    int person(const QString &name, const QString &first, int tariff, const QVariant &discharged = QVariant(),
        const QString &station = QString())
    {
        // Uses its own query instead of `exec` because it must read the `RETURNING` row.
        QSqlQuery q(dm.Database());
        q.prepare(
            QStringLiteral("INSERT INTO PIN (NAME, VORNAME, TARIFIDX, ENTLASSUNG, STATION) VALUES (?, ?, ?, ?, ?) "
                           "RETURNING PATID"));
        BindAll(q,
            { name, first, tariff, discharged.isValid() ? discharged : QVariant(QMetaType(QMetaType::QDate)),
                station });
        // Returns -1 both when the insert fails and when no row comes back.
        if (!q.exec() || !q.next()) {
            qWarning("person: %s", qPrintable(SqlErrorText(q)));
            return -1;
        }
        return q.value(0).toInt();
    }
    // With only `start` set, this describes an outgoing call from 201 lasting 60 seconds, 1 pulse,
    // amount 12.
    struct Call
    {
        QDateTime start, end;
        QString vnst = QStringLiteral("201");
        QString dir = QStringLiteral("O");
        int dauer = 60, pulse = 1, betrag = 12;
        QString zielnr = QStringLiteral("0301234");
        QString buendel = QStringLiteral("07");
        int patid = -1;
        QDateTime ring;
    };
    void call(const Call &c)
    {
        exec(QStringLiteral("INSERT INTO CALLS (TIMEANFANG, TIMEENDE, TIMEKLINGEL, DAUER, PULSE, VNST, ZIELNR, "
                            "BUENDEL, CALLDIRECTION, BETRAG, PATID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { c.start, c.end.isValid() ? c.end : c.start, c.ring.isValid() ? c.ring : c.start, c.dauer, c.pulse, c.vnst,
                c.zielnr, c.buendel, c.dir.isEmpty() ? SqlNull() : QVariant(c.dir), c.betrag, c.patid });
    }

    // Declared before `dm`, so it is constructed first and destroyed after it.
    FreshDatabase fdb;
    TDataModule_Hosp_Arvelo dm { QStringLiteral("evalsite") };
    bool ok = false;
};

// Text that does not match "dd.MM.yyyy HH:mm:ss" gives an invalid `QDateTime`. Example:
// "31.02.2024 08:00:00" is invalid.
inline QDateTime At(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Where a data point of a series lies in the grabbed image of the chart's view.
inline QPoint ViewPoint(QChartView *view, const QPointF &value, QAbstractSeries *series)
{
    QChart *chart = view->chart();
    // Maps the series value to chart coordinates, then to scene coordinates, then to the view
    // widget's coordinates.
    return view->mapFromScene(chart->mapToScene(chart->mapToPosition(value, series)));
}

inline bool IsRed(QColor c)
{
    // Uses thresholds rather than exact colours, so antialiased shades of the series colour also
    // count.
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}
inline bool IsDarkBlue(QColor c)
{
    return c.blue() > 100 && c.red() < 60 && c.green() < 60;
}
inline bool IsDarkGreen(QColor c)
{
    return c.green() > 70 && c.red() < 60 && c.blue() < 60;
}

// The first page of a PDF as an image (poppler's pdftoppm); null when it cannot be rendered.
inline QImage PdfPageImage(const QString &pdf, int dpi = 40)
{
    // The directory is removed on return, but the `QImage` has already loaded the file by then.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    // `-f 1 -l 1` limits output to page one, and `-singlefile` names the file `base.png` with no
    // page suffix. Any nonzero result, including a program that fails to start, yields a null
    // image.
    if (QProcess::execute(QStringLiteral("pdftoppm"),
            { QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                base })
        != 0)
        return QImage();
    return QImage(base + QStringLiteral(".png"));
}

// Visits every pixel; an empty image gives 0.
inline int CountPixels(const QImage &img, bool (*match)(QColor))
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += match(img.pixelColor(x, y)) ? 1 : 0;
    return n;
}
