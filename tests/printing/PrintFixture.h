/*
 * Lets a test write a layout key by key, run a document through the print engine's global entry
 * point, and read back the page commands it produced. The constructor installs two global hooks
 * that both capture this: a measuring-device factory and a preview handler. The destructor removes
 * both hooks and resets DoPreview and DoPrint. A test calls set or basicLayout, then begin, then
 * any rows through send, then end. textsOfPage and pageCount read the list that end returned, in
 * which each "N" starts a new page.
 */
#pragma once

#include "MyIniFil.h"
#include "RecordingPrintDevice.h"
#include "UReKuFR.h"
#include "UReKuOut.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Drives the print engine on a layout written into a temporary folder, measuring on a
// recording device, and catches the finished page command list through the preview hook.
class PrintFixture
{
public:
    PrintFixture()
    {
        m_form = m_dir.filePath(QStringLiteral("test.form"));
        // Each device the engine asks for is returned to it as a unique_ptr, so the engine owns
        // it. measuring keeps a raw pointer to the latest one, which is valid only while the
        // engine holds it.
        SetMeasuringDeviceFactory([this] {
            auto d = std::make_unique<RecordingPrintDevice>(metrics);
            measuring = d.get();
            return d;
        });
        SetPreviewHandler([this](const QStringList &list, int &) { document = list; });
        DoPrint = false;
        DoPreview = true;
    }
    ~PrintFixture()
    {
        // The installed lambdas capture this, so they must be removed before the fixture is
        // destroyed.
        SetMeasuringDeviceFactory({});
        SetPreviewHandler({});
        SetOutputDeviceFactory({});
        DoPreview = false;
        DoPrint = false;
    }

    // Writes one key of the layout.
    void set(const QString &section, const QString &key, const QString &value)
    {
        // A failed QVERIFY here returns only from set. The failure is recorded, but the caller
        // goes on.
        QVERIFY(TMyIniFile(m_form).WriteString(section, key, value));
    }
    // A layout with two fonts, three columns and the page numbers 100 .. 100, 40, 40.
    void basicLayout(int billType = 0)
    {
        set("PageSetup", "Page1Top", "500");
        set("PageSetup", "Page1Bottom", "100");
        set("PageSetup", "PageTop", "200");
        set("PageSetup", "PageBottom", "100");
        set("PageSetup", "LineDistance", "40");
        set("PageSetup", "ParagraphDistance", "50");
        set("PageSetup", "BillType", QStringLiteral("$%1").arg(billType, 2, 16, QLatin1Char('0')).toUpper());
        set("Fonts", "MaxFontIdx", "2");
        set("Fonts", "Font0", "Arial;10;");
        set("Fonts", "Font1", "Arial;8;");
        set("Fonts", "Font2", "Arial;8;B");
        set("Listen", "Spaltenzahl", "2");
        set("Listen", "Spalte0", "0;400;L;Datum;;2;2;1");
        set("Listen", "Spalte1", "1;600;C;Ziel;Nummer;2;2;1");
        set("Listen", "Spalte2", "2;300;R;Betrag;EUR;2;2;1");
        set("Listen", "ZSNoRab", "2");
        set("Listen", "ZSRab", "3");
    }

    QString formFile() const { return m_form; }
    QString dir() const { return m_dir.path(); }

    static tPrintRec beginRec()
    {
        tPrintRec r;
        r.Command = tPrintRec::BeginDocument;
        r.Texts[0] = QStringLiteral("31.01.2024");
        r.Texts[1] = QStringLiteral("0000000123");
        r.Texts[2] = QStringLiteral("01.01.2024");
        r.Texts[3] = QStringLiteral("31.01.2024");
        r.Texts[13] = QStringLiteral("Müller");
        r.Texts[14] = QStringLiteral("Jürgen");
        r.Texts[21] = QStringLiteral("Hauptstr. 1; Hinterhaus");
        r.Texts[7] = QStringLiteral("12345 Musterstadt");
        return r;
    }
    static tPrintRec row(quint8 command, const QStringList &texts, double v0 = 0, double v1 = 0)
    {
        tPrintRec r;
        r.Command = command;
        // Texts past index 31 are dropped, and only Values 0 and 1 are filled.
        for (int i = 0; i < texts.size() && i < 32; ++i)
            r.Texts[i] = texts.at(i);
        r.Values[0] = v0;
        r.Values[1] = v1;
        return r;
    }

    void send(const tPrintRec &rec)
    {
        // Starting at -1 makes a record the engine leaves unanswered fail the comparison with 0.
        int result = -1;
        ProcessPrintRec(rec, result);
        QCOMPARE(result, 0);
    }
    void begin(tPrintRec rec = beginRec())
    {
        FormFileName = m_form;
        send(rec);
    }
    QStringList end()
    {
        // Cleared first, so the returned list holds only what the preview handler receives for
        // this EndDocument.
        document.clear();
        send(row(tPrintRec::EndDocument, {}));
        return document;
    }
    // "T" lines of page p (1-based) of the captured document.
    QStringList textsOfPage(int p) const
    {
        // For example, with B, "T a;1;2", N, "T b;1;2", page 2 yields "b;1;2", because mid(2)
        // drops the "T " prefix.
        QStringList t;
        int page = 1;
        for (const QString &l : document) {
            if (l == QLatin1String("N"))
                ++page;
            else if (page == p && l.startsWith(QLatin1String("T ")))
                t << l.mid(2);
        }
        return t;
    }
    // One more than the number of "N" separators, so an empty document still counts as one page.
    int pageCount() const { return int(document.count(QStringLiteral("N"))) + 1; }

    // Copied into each device the factory creates, so any change must come before begin.
    TDeviceMetrics metrics = RecordingPrintDevice::DefaultMetrics();
    RecordingPrintDevice *measuring = nullptr;
    QStringList document;

private:
    QTemporaryDir m_dir;
    QString m_form;
};
