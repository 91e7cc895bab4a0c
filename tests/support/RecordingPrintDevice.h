#pragma once

#include "UPrintDevice.h"

#include <QList>
#include <QString>
#include <QStringList>

// A print device with fixed metrics that records everything sent to it. By default 10 pixels
// per millimetre both ways (a pixel is 1/10 mm, so layout values and pixels coincide), a
// printable height of 297 mm, fonts at 254 dpi, and every character as wide in pixels as
// the font's point size.
// Tests of the engine, the page output and the designer use it instead of a printer.
class RecordingPrintDevice : public TPrintDevice
{
public:
    struct Event
    {
        enum Kind { Begin, Font, Text, NewPage, End };
        Kind kind;
        QString text; // Text: the text; Font: the font text "name;size;styles"
        int x = 0, y = 0; // Text: pixels
        int source = 0; // Begin, NewPage: paper source
        int duplex = 0; // Begin
        int page = 1; // page the event belongs to
    };

    explicit RecordingPrintDevice(TDeviceMetrics metrics = DefaultMetrics())
        : m_metrics(metrics)
    {
    }

    static TDeviceMetrics DefaultMetrics() { return { 10.0, 10.0, 297, 254.0 }; }

    TDeviceMetrics Metrics() const override { return m_metrics; }
    void SetFont(const FormFile::TFontrec &font) override
    {
        m_font = font;
        m_events.append({ Event::Font, font.Text(), 0, 0, 0, 0, m_page });
    }
    int TextWidth(const QString &text) override { return int(text.size()) * m_font.Size; }
    void DrawText(int x, int y, const QString &text) override
    {
        m_events.append({ Event::Text, text, x, y, 0, 0, m_page });
    }
    bool BeginDocument(int paperSource, int duplex) override
    {
        m_page = 1;
        m_events.append({ Event::Begin, QString(), 0, 0, paperSource, duplex, m_page });
        return !m_failBegin;
    }
    bool NewPage(int paperSource) override
    {
        ++m_page;
        m_events.append({ Event::NewPage, QString(), 0, 0, paperSource, 0, m_page });
        return true;
    }
    bool EndDocument() override
    {
        m_events.append({ Event::End, QString(), 0, 0, 0, 0, m_page });
        return !m_failEnd;
    }
    QString ErrorText() const override
    {
        return m_failBegin || m_failEnd ? QStringLiteral("recording device set to fail") : QString();
    }
    // Set to continue: a next document of a print batch joins the open job on a new page.
    bool JoinsDocuments(int /*duplex*/) const override { return m_continues; }

    void setFailBegin(bool fail) { m_failBegin = fail; }
    void setFailEnd(bool fail) { m_failEnd = fail; }
    void setContinues(bool continues) { m_continues = continues; }
    const QList<Event> &events() const { return m_events; }
    void clear() { m_events.clear(); }
    // Paper source of each page, from the begin and the new-page events.
    QList<int> pageSources() const
    {
        QList<int> s;
        for (const Event &e : m_events)
            if (e.kind == Event::Begin || e.kind == Event::NewPage)
                s << e.source;
        return s;
    }
    // The drawn texts as "page:x,y:text".
    QStringList texts() const
    {
        QStringList t;
        for (const Event &e : m_events)
            if (e.kind == Event::Text)
                t << QStringLiteral("%1:%2,%3:%4").arg(e.page).arg(e.x).arg(e.y).arg(e.text);
        return t;
    }

private:
    TDeviceMetrics m_metrics;
    FormFile::TFontrec m_font;
    QList<Event> m_events;
    int m_page = 1;
    bool m_failBegin = false;
    bool m_failEnd = false;
    bool m_continues = false;
};

// Hands every call on to a recording device that the test keeps, for code that takes
// ownership of the device it prints on (PrintPages and its output factory).
class ForwardingPrintDevice : public TPrintDevice
{
public:
    explicit ForwardingPrintDevice(TPrintDevice *target)
        : m_target(target)
    {
    }

    TDeviceMetrics Metrics() const override { return m_target->Metrics(); }
    void SetFont(const FormFile::TFontrec &font) override { m_target->SetFont(font); }
    int TextWidth(const QString &text) override { return m_target->TextWidth(text); }
    void DrawText(int x, int y, const QString &text) override { m_target->DrawText(x, y, text); }
    bool BeginDocument(int paperSource, int duplex) override { return m_target->BeginDocument(paperSource, duplex); }
    bool NewPage(int paperSource) override { return m_target->NewPage(paperSource); }
    bool EndDocument() override { return m_target->EndDocument(); }
    QString ErrorText() const override { return m_target->ErrorText(); }
    bool JoinsDocuments(int duplex) const override { return m_target->JoinsDocuments(duplex); }
    bool ContinueDocument(int paperSource) override { return m_target->ContinueDocument(paperSource); }

private:
    TPrintDevice *m_target;
};
