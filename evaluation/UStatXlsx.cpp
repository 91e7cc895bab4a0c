#include "UStatXlsx.h"

#include "USqlBind.h"
#include "UStatExport.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QTemporaryDir>

#include <xlsxwriter.h>

namespace {

lxw_datetime ToLxw(const QDateTime &dt)
{
    return lxw_datetime { dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(),
        dt.time().second() + dt.time().msec() / 1000.0 };
}

} // namespace

bool ExportXlsx(TStatResultSource &src, const QString &fileName, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Fehler: ") + why;
        return false;
    };
    QTemporaryDir tmp;
    const QByteArray tmpDir = QDir::toNativeSeparators(tmp.path()).toLocal8Bit();
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = const_cast<char *>(tmpDir.constData());
    const QByteArray path = fileName.toLocal8Bit();
    lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
    if (!wb)
        return fail(QStringLiteral("Die Datei %1 kann nicht angelegt werden.").arg(fileName));
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Statistik");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *dateFmt = workbook_add_format(wb);
    format_set_num_format(dateFmt, "dd.mm.yyyy");
    lxw_format *stampFmt = workbook_add_format(wb);
    format_set_num_format(stampFmt, "dd.mm.yyyy hh:mm:ss");
    lxw_format *timeFmt = workbook_add_format(wb);
    format_set_num_format(timeFmt, "hh:mm:ss");

    const QStringList names = src.FieldNames();
    QList<int> widths(names.size(), 0);
    auto seen = [&](int col, qsizetype len) { widths[col] = qMax(widths[col], int(qMin<qsizetype>(len, 80))); };
    for (int c = 0; c < names.size(); ++c) {
        worksheet_write_string(ws, 0, lxw_col_t(c), names.at(c).toUtf8().constData(), bold);
        seen(c, names.at(c).size());
    }
    lxw_row_t row = 0;
    while (src.Next()) {
        ++row;
        for (int c = 0; c < names.size(); ++c) {
            const QVariant v = src.Value(c);
            const lxw_col_t col = lxw_col_t(c);
            if (v.isNull())
                continue;
            switch (v.metaType().id()) {
            case QMetaType::QDate: {
                lxw_datetime d = ToLxw(QDateTime(v.toDate(), QTime(0, 0)));
                worksheet_write_datetime(ws, row, col, &d, dateFmt);
                seen(c, 10);
                break;
            }
            case QMetaType::QDateTime: {
                lxw_datetime d = ToLxw(v.toDateTime());
                worksheet_write_datetime(ws, row, col, &d, stampFmt);
                seen(c, 19);
                break;
            }
            case QMetaType::QTime: {
                lxw_datetime d = ToLxw(QDateTime(QDate(1899, 12, 31), v.toTime()));
                d.year = 0; // a time of day without a date
                d.month = 0;
                d.day = 0;
                worksheet_write_datetime(ws, row, col, &d, timeFmt);
                seen(c, 8);
                break;
            }
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Double:
            case QMetaType::Float:
                worksheet_write_number(ws, row, col, v.toDouble(), nullptr);
                seen(c, SqlValueText(v).size());
                break;
            default: {
                const QString text = SqlValueText(v);
                worksheet_write_string(ws, row, col, text.toUtf8().constData(), nullptr);
                seen(c, text.size());
            }
            }
        }
    }
    for (int c = 0; c < names.size(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths.at(c) + 2, nullptr);
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(err)));
    return true;
}
