/*
 * Qt Test cases for the form designer canvas, driven by real mouse and key events on its paint
 * box. Each test gets a fresh TForm1 from open(), wired to a FakeDesignerLink that records what
 * the canvas reports to the tool window: selection, modified flag, refreshes, and added and
 * deleted names. The link's mayClose flag gates closing, and cleanup() sets it, destroys the form
 * and checks that the global Form1 and Designer pointers are cleared. Page positions are in tenths
 * of a millimetre and view positions in pixels, related by kScreen at 100 % zoom.
 */
#include "FakeDesignerLink.h"
#include "RecordingPrintDevice.h"
#include "UDesignerCanvas.h"
#include "UDesignerLink.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace FormFile;

namespace {
// 1280 px on 320 mm: at 100 % 4 pixels per millimetre, so 10 tenths are 4 pixels.
const TScreenMetrics kScreen { 1280, 1024, 320, 256, 96 };
} // namespace

// One fixture for all canvas tests; init() rebuilds the form before every test function and data
// row, so no state carries over except the settings file.
class tst_DesignerCanvas : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;
    // Reassigned in open(), so flags set by one test, such as mayClose or step, start from their
    // defaults in the next.
    FakeDesignerLink m_link;
    // Sole owner of the form under test; reset() destroys it, and cleanup() expects that to clear
    // Form1 and Designer.
    std::unique_ptr<TForm1> m_form;

    TDesignerPaintBox *box() const { return m_form->PaintBox(); }

    // The canvas at 100 %, shown, with texts measured as the recording device does (every
    // character as wide in pixels as the font's point size: 8 for font 0).
    void open()
    {
        // Must run before the form is built, since the constructor already reports the recent
        // files, step and zoom to the link.
        m_link = FakeDesignerLink();
        {
            // Scoped so the QSettings object is destroyed, and its value written, before the
            // constructor reads the zoom.
            QSettings s = DesignerSettings();
            s.setValue("Settings/Zoom", 100);
        }
        m_form = std::make_unique<TForm1>(&m_link, kScreen);
        // Replaced right after construction, so every size the tests check comes from the
        // recording device's fixed character widths.
        Designer->SetMeasuringDevice(std::make_unique<RecordingPrintDevice>());
        m_form->show();
        // Geometry and hit tests depend on a laid-out, visible paint box.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // Room for the whole sheet at 100 %: 840 x 1188 pixels.
        m_form->resize(900, 1300);
        // Lets the resize be handled before the test sends events.
        QCoreApplication::processEvents();
    }

    // Drags from one view point to another in the given number of steps.
    void drag(QPoint from, QPoint to, int steps = 4, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The press and the release carry the modifiers, so a Ctrl drag reaches the canvas as a
        // Ctrl click.
        QTest::mousePress(box(), Qt::LeftButton, mods, from);
        // With steps 0 the loop does not run, so there is no division by zero, and the call is a
        // plain press and release. Each move is flushed so the canvas sees every intermediate
        // point.
        for (int i = 1; i <= steps; ++i) {
            // Integer steps: from 205 to 34 in 4 steps gives x = 163, 120, 77 and 34.
            QTest::mouseMove(box(), from + (to - from) * i / steps);
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(box(), Qt::LeftButton, mods, to);
        QCoreApplication::processEvents();
    }

    // Page position of an element in tenths of a millimetre, as GetPosition fills it in.
    QPoint position(const QString &name) const
    {
        int x = 0, y = 0;
        Designer->GetPosition(name, x, y);
        return { x, y };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settingsDir.isValid());
        // Points user-scope INI settings at the temporary directory, so the tests never read or
        // write a real user's designer settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
    }

    void init() { open(); }

    void cleanup()
    {
        // Without this the form refuses to close, as closesOnlyWhenTheToolWindowAllows shows.
        m_link.mayClose = true;
        m_form.reset();
        QVERIFY(!Form1);
        QVERIFY(!Designer);
    }

    // Grid 20: a value snaps to the nearer line, and an exact half goes back to the lower one.
    // Negative values follow the same rule, so -5 goes to 0 and -11 to -20.
    void snapToGrid_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("snapped");
        QTest::newRow("9 past a line snaps back") << 29 << 20;
        QTest::newRow("11 past snaps forward") << 31 << 40;
        QTest::newRow("exactly half snaps back") << 30 << 20;
        QTest::newRow("on a line stays") << 40 << 40;
        QTest::newRow("left of the sheet, near 0") << -5 << 0;
        QTest::newRow("left of the sheet, near -20") << -11 << -20;
    }
    void snapToGrid()
    {
        QFETCH(int, value);
        QFETCH(int, snapped);
        QCOMPARE(TForm1::SnapToGrid(value, 20), snapped);
    }

    // The form from init() is destroyed first, so the values written below are the ones the new
    // form reads.
    void creationReadsTheSettings()
    {
        m_link.mayClose = true;
        m_form.reset();
        {
            QSettings s = DesignerSettings();
            s.setValue("LastUsed/LastUsed1", "/x/evn.form");
            s.setValue("Settings/CursorMovePos", 7);
            s.setValue("Settings/Preview_Width", 610);
            s.setValue("Settings/Preview_Height", 640);
        }
        open();
        // Five recent-file slots, with "<leer>" in each unset one; the key LastUsed1 fills the
        // second slot.
        QCOMPARE(m_link.recent, QStringList({ "<leer>", "/x/evn.form", "<leer>", "<leer>", "<leer>" }));
        QCOMPARE(m_link.step, 7);
        QCOMPARE(m_link.zoom, 100);
        // A stored zoom of 100 becomes a factor of 1.0.
        QCOMPARE(Designer->Zoom(), 1.0);
        QVERIFY(m_link.gridBoxEnabled);
        QVERIFY(!m_link.modified);
        QCOMPARE(m_form->windowTitle(), QString("Formularvorschau"));
        // The window offers no close button; closing goes through the tool window.
        QVERIFY(!(m_form->windowFlags() & Qt::WindowCloseButtonHint));

        // A resize writes the bounds back.
        m_form->resize(700, 800);
        QCoreApplication::processEvents();
        QSettings s = DesignerSettings();
        QCOMPARE(s.value("Settings/Preview_Width").toInt(), 700);
        QCOMPARE(s.value("Settings/Preview_Height").toInt(), 800);
    }

    void closesOnlyWhenTheToolWindowAllows()
    {
        // close() is refused while the link does not allow it, and the designer stays alive.
        QVERIFY(!m_form->close());
        QVERIFY(m_form->isVisible());
        QVERIFY(Designer);

        m_link.mayClose = true;
        QVERIFY(m_form->close());
        QVERIFY(!Designer);
        // Closing disables the grid box on the tool window.
        QVERIFY(!m_link.gridBoxEnabled);
        QCOMPARE(Form1, m_form.get()); // the tool window frees it
    }

    void dragSnapsToTheGrid_data()
    {
        QTest::addColumn<bool>("gridShown");
        QTest::addColumn<bool>("snap");
        QTest::addColumn<int>("dx");
        QTest::addColumn<QPoint>("expected");
        // The field starts at 500,500 tenths = 200,200 px; 4 px per mm.
        // Dropped with its left at 29 px: 20 px are 5 mm.
        QTest::newRow("29 px lands on 20") << true << true << -171 << QPoint(50, 500);
        // 200 - 169 = 31 px, nearer 40 px, which is 10 mm or 100 tenths.
        QTest::newRow("31 px lands on 40") << true << true << -169 << QPoint(100, 500);
        // 30 px is exactly half between lines and snaps back to 20 px.
        QTest::newRow("30 px lands on 20") << true << true << -170 << QPoint(50, 500);
        // 29 px are 7.25 mm: whole millimetres.
        QTest::newRow("grid hidden: no snap") << false << true << -171 << QPoint(70, 500);
        // Snapping needs both the grid shown and the link's snap flag.
        QTest::newRow("auto-align off: no snap") << true << false << -171 << QPoint(70, 500);
    }
    void dragSnapsToTheGrid()
    {
        QFETCH(bool, gridShown);
        QFETCH(bool, snap);
        QFETCH(int, dx);
        QFETCH(QPoint, expected);
        const QString name = Designer->AddTextField("Gebühr", 500, 500, FirstPage, AlignLeft);
        Designer->GridShown = gridShown;
        Designer->GridSize = 20;
        m_link.snap = snap;
        // Redraw so the element's rectangle is measured before the drag.
        m_form->Redraw();
        QCOMPARE(Designer->GetElementRect(name).topLeft(), QPoint(200, 200));

        // Grabbed 5 px inside the field's left edge; dx moves that edge from 200 px to 200 + dx.
        drag(QPoint(205, 203), QPoint(205 + dx, 203));
        QCOMPARE(position(name), expected);
        QVERIFY(m_link.modified);
        // Only a nonzero refresh count is required; the exact number depends on how many moves the
        // canvas handles.
        QVERIFY(m_link.refreshes > 0);
        QCOMPARE(m_link.selected, name);
        QCOMPARE(Designer->SelectedElements(), QStringList { name });
    }

    void clickWithoutMoveSelectsOnly()
    {
        const QString a = Designer->AddTextField("Alpha", 500, 500, FirstPage, AlignLeft);
        const QString b = Designer->AddTextField("Beta", 500, 800, FirstPage, AlignLeft);
        m_form->Redraw();
        // 210,205 px lies inside Alpha at 200,200 px and not inside Beta, whose top is at 320 px.
        QTest::mouseClick(box(), Qt::LeftButton, Qt::NoModifier, QPoint(210, 205));
        QCOMPARE(position(a), QPoint(500, 500));
        QCOMPARE(Designer->SelectedElements(), QStringList { a });
        QVERIFY(!m_link.modified);
        // 210 px / 4 = 52.5 mm and 205 px / 4 = 51.25 mm, so the insertion point is 52 and 51 mm,
        // 520 and 510 tenths.
        QCOMPARE(m_link.insertion, QPoint(520, 510)); // 52.5 mm rounds to even

        // Ctrl adds to the selection; the tree follows the last one.
        QTest::mouseClick(box(), Qt::LeftButton, Qt::ControlModifier, QPoint(210, 325));
        QCOMPARE(Designer->SelectedElements(), QStringList({ a, b }));
        QCOMPARE(m_link.selectedNodes, QStringList({ a, b }));

        // A click on empty paper clears every mark.
        QTest::mouseClick(box(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 900));
        QVERIFY(Designer->SelectedElements().isEmpty());
        QCOMPARE(position(b), QPoint(500, 800));
    }

    void droppedCentredTextStaysCentred_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::newRow("centred") << int(AlignCenter);
        QTest::newRow("right-aligned") << int(AlignRight);
        QTest::newRow("left-aligned") << int(AlignLeft);
    }
    void droppedCentredTextStaysCentred()
    {
        QFETCH(int, alignment);
        const QString name = Designer->AddTextField("Zentrierter Text", 1000, 600, FirstPage, alignment);
        m_form->Redraw();
        // The grab point and the frame are taken from the rectangle as drawn, so the check holds
        // whatever the alignment shifts.
        const QRect before = Designer->GetElementRect(name);
        const QPoint grab = before.center();
        const QPoint delta(57, 33);
        // 57 px is 14.25 mm, so the stored position loses up to a whole millimetre (4 px) to
        // rounding, hence the 2 px tolerance on the centre and the top.
        drag(grab, grab + delta, 6);
        // The text lies where its frame was dropped, up to the whole millimetre (4 px).
        const QRect after = Designer->GetElementRect(name);
        const QRect frame = before.translated(delta);
        QVERIFY2(qAbs(after.center().x() - frame.center().x()) <= 2,
            qPrintable(QString("frame centre %1, text centre %2").arg(frame.center().x()).arg(after.center().x())));
        QVERIFY(qAbs(after.top() - frame.top()) <= 2);
    }

    void mouseMoveShowsPositionsAndName()
    {
        const QString name = Designer->AddTextField("Alpha", 500, 500, FirstPage, AlignLeft);
        m_form->Redraw();
        QTest::mouseMove(box(), QPoint(210, 205));
        // Panel 2 shows the cursor in page tenths, panel 6 the name under the cursor and panel 4
        // that element's position; the last two go empty over blank paper.
        QCOMPARE(m_form->StatusPanel(2), QString("520 , 510"));
        QCOMPARE(m_form->StatusPanel(6), name);
        QCOMPARE(m_form->StatusPanel(4), QString("500 , 500"));
        QTest::mouseMove(box(), QPoint(600, 900));
        QCOMPARE(m_form->StatusPanel(6), QString());
        QCOMPARE(m_form->StatusPanel(4), QString());

        // Scrolled by 10 mm, the same view point is 10 mm further right on the page.
        m_form->findChild<QScrollBar *>("ScrollBar_Horz")->setValue(100);
        QCOMPARE(Designer->ScrollX, 100);
        QTest::mouseMove(box(), QPoint(604, 900));
        // 604 px / 4 = 151 mm plus the 10 mm scrolled gives 1610; 900 px / 4 = 225 mm gives 2250.
        QCOMPARE(m_form->StatusPanel(2), QString("1610 , 2250"));
    }

    void arrowKeysMoveTheSelectedElement_data()
    {
        QTest::addColumn<bool>("elementNode");
        QTest::addColumn<int>("key");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("left") << true << int(Qt::Key_Left) << QPoint(493, 500);
        QTest::newRow("right") << true << int(Qt::Key_Right) << QPoint(507, 500);
        QTest::newRow("up") << true << int(Qt::Key_Up) << QPoint(500, 493);
        QTest::newRow("down") << true << int(Qt::Key_Down) << QPoint(500, 507);
        QTest::newRow("group node: nothing moves") << false << int(Qt::Key_Right) << QPoint(500, 500);
    }
    void arrowKeysMoveTheSelectedElement()
    {
        QFETCH(bool, elementNode);
        QFETCH(int, key);
        QFETCH(QPoint, expected);
        const QString name = Designer->AddTextField("Alpha", 500, 500, FirstPage, AlignLeft);
        // An empty selection stands for a group node in the tree, which arrow keys must not move.
        m_link.selected = elementNode ? name : QString();
        // Each arrow key moves the element by this many tenths: 500 ± 7 gives 493 or 507.
        m_link.step = 7;
        // Sent to the scroll bar, which must not scroll on them.
        auto *bar = m_form->findChild<QScrollBar *>(
            key == Qt::Key_Left || key == Qt::Key_Right ? "ScrollBar_Horz" : "ScrollBar_Vert");
        QTest::keyClick(bar, Qt::Key(key));
        // The key is taken by the canvas, so the bar keeps its value.
        QCOMPARE(bar->value(), 0);
        QCOMPARE(position(name), expected);
        QCOMPARE(m_link.modified, elementNode);
        // Exactly one refresh, whether or not an element moved.
        QCOMPARE(m_link.refreshes, 1);
        if (elementNode)
            QCOMPARE(m_form->StatusPanel(4), QString("%1 , %2").arg(expected.x()).arg(expected.y()));
    }

    void deleteRemovesElementAndNode()
    {
        const QString name = Designer->AddTextField("Alpha", 500, 500, FirstPage, AlignLeft);
        // The link starts with a group node selected, so Delete removes nothing.
        QTest::keyClick(m_form.get(), Qt::Key_Delete);
        QVERIFY(Designer->ElementExists(name)); // a group node was selected
        QVERIFY(m_link.deleted.isEmpty());
        m_link.selected = name;
        QTest::keyClick(m_form.get(), Qt::Key_Delete);
        QVERIFY(!Designer->ElementExists(name));
        QCOMPARE(m_link.deleted, QStringList { name });
        QVERIFY(m_link.modified);
    }

    void copyAndPaste()
    {
        const QString name = Designer->AddTextField("Alpha", 500, 500, FirstPage, AlignCenter);
        // Nothing copied yet: nothing is pasted.
        m_link.selected = name;
        // Pasting with an empty clipboard adds nothing, and only one element name containing
        // "Textfeld" exists afterwards.
        QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(m_link.added.isEmpty());
        QVERIFY(!m_link.modified);
        QStringList names;
        Designer->ListElements(names);
        QCOMPARE(names.filter("Textfeld").size(), 1);

        QTest::keyClick(box(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_link.added.size(), 1);
        // The copy gets a new name but keeps the text and the alignment.
        const QString copy = m_link.added.first();
        QVERIFY(copy != name);
        QCOMPARE(Designer->GetTextFieldText(copy), QString("Alpha"));
        QCOMPARE(Designer->GetAlignment(copy), int(AlignCenter));
        QCOMPARE(m_link.selected, copy);
        QVERIFY(m_link.modified);
    }

    // Dragging one element among 300 paints only the frame's old and new places and never
    // draws the page's elements again until the drop, which draws them once.
    // A click or a drop draws only what it changed; that part must come out as a full drawing of
    // the page would (overlapping texts, the grid), and the frames of the selection show.
    void clickRedrawsOnlyWhatChanged_data()
    {
        QTest::addColumn<QPoint>("moveBy");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::newRow("click") << QPoint() << Qt::KeyboardModifiers();
        QTest::newRow("ctrl click") << QPoint() << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("drop elsewhere") << QPoint(37, 23) << Qt::KeyboardModifiers();
    }
    void clickRedrawsOnlyWhatChanged()
    {
        QFETCH(QPoint, moveBy);
        QFETCH(Qt::KeyboardModifiers, mods);
        Designer->GridShown = true;
        // A grid size of 7 is part of what the partial redraw must reproduce exactly.
        Designer->GridSize = 7;
        Designer->AddFont("Arial;10;B");
        for (int i = 0; i < 60; ++i) {
            const QString name
                = Designer->AddTextField(QString("Überlappender Text Nummer %1 mit Zierde ~~~ |||").arg(i),
                    300 + (i % 6) * 130, 300 + i * 17, FirstPage,
                    i % 3 == 0       ? AlignLeft
                        : i % 3 == 1 ? AlignCenter
                                     : AlignRight);
            // Odd fields use font 1 and even fields font 0, so the overlapping texts have
            // different widths.
            Designer->UpdateTextField(name, Designer->GetTextFieldText(name), FirstPage,
                i % 3 == 0       ? AlignLeft
                    : i % 3 == 1 ? AlignCenter
                                 : AlignRight,
                i % 2, 0);
        }
        Designer->AddTextBlock({ "Block Zeile 1", "Block Zeile 2 länger" }, 500, 420, FirstPage, AlignLeft);
        const QString first = Designer->TextFields().at(10)->Name;
        Designer->Select(first, true);
        m_form->Redraw();
        QCoreApplication::processEvents();
        // Counters start after the full redraw, so only the click or drop is measured below.
        box()->ResetPaintStatistics();

        // Where several texts overlap, the click takes the first one under it.
        const QPoint at = Designer->GetElementRect(Designer->TextFields().at(31)->Name).center();
        // The click point is taken from field 31, but the hit test may return another field lying
        // above it there, and that field is the expected selection.
        const QString second = Designer->HitTest(at);
        QVERIFY(!second.isEmpty() && second != first);
        // A click is a press and release at the same point (0 steps); a drop uses 3 moves.
        drag(at, at + moveBy, moveBy.isNull() ? 0 : 3, mods);
        // A click only selects: no element is drawn again, the frames are painted over the page.
        QCOMPARE(box()->DrawCount(), moveBy.isNull() ? 0 : 1);
        // The repainted area must stay under a quarter of the box.
        QVERIFY(box()->PaintedArea() < qint64(box()->width()) * box()->height() / 4);
        const QImage shown = box()->grab().toImage();
        const QRect frame = Designer->GetElementRect(second);
        // The selection frame is read from the grabbed widget image, at the middle of its left
        // edge.
        QCOMPARE(QColor(shown.pixel(frame.left(), frame.center().y())), QColor(Qt::red));
        const QRect old = Designer->GetElementRect(first);
        // The old selection keeps its red frame only after a Ctrl click.
        QCOMPARE(QColor(shown.pixel(old.left(), old.center().y())) == QColor(Qt::red), mods == Qt::ControlModifier);
        // Copied before ClearCanvas and DrawElements replace the bitmap with a full drawing of the
        // page.
        const QImage partial = Designer->Bitmap().copy();
        Designer->ClearCanvas();
        Designer->DrawElements();
        QVERIFY(!partial.isNull());
        QVERIFY2(partial == Designer->Bitmap(), "the part drawn differs from a full drawing");
        QVERIFY(Designer->SelectedElements().contains(second));
        QCOMPARE(Designer->SelectedElements().contains(first), mods == Qt::ControlModifier);
    }

    // Boxes come from a cache of measured sizes: every change that alters a text's size must
    // reach the hit-test.
    void hitTestFollowsChangesOfSize()
    {
        const QString a = Designer->AddTextField("kurz", 500, 500, FirstPage, AlignLeft);
        m_form->Redraw();
        const QRect before = Designer->GetElementRect(a);
        // 40 px beyond the right edge of "kurz", which at font 0 is 4 × 8 = 32 px wide.
        const QPoint beyond(before.right() + 40, before.center().y());
        QCOMPARE(Designer->HitTest(beyond), QString());

        QVERIFY(Designer->UpdateTextField(a, "ein viel längerer Text", FirstPage, AlignLeft, 0, 0));
        QCOMPARE(Designer->HitTest(beyond), a);
        QVERIFY(Designer->UpdateTextField(a, "kurz", FirstPage, AlignLeft, 0, 0));
        QCOMPARE(Designer->HitTest(beyond), QString());
        // Letter spacing widens it.
        QVERIFY(Designer->UpdateTextField(a, "kurz", FirstPage, AlignLeft, 0, 60));
        QCOMPARE(Designer->HitTest(beyond), a);
        QVERIFY(Designer->UpdateTextField(a, "kurz", FirstPage, AlignLeft, 0, 0));
        // A larger font widens it; removing a font before it keeps its size.
        Designer->AddFont("Arial;30;");
        Designer->AddFont("Arial;20;");
        QStringList fonts;
        Designer->GetFonts(fonts);
        // The two fonts just added are the last two entries: big is the 30-point font and big + 1
        // the 20-point one.
        const int big = int(fonts.size()) - 2;
        QVERIFY(Designer->UpdateTextField(a, "kurz", FirstPage, AlignLeft, big, 0));
        // Four characters at 30 px each give 120 px.
        QCOMPARE(Designer->GetElementRect(a).width(), 4 * 30);
        QVERIFY(Designer->UpdateTextField(a, "kurz", FirstPage, AlignLeft, big + 1, 0));
        QCOMPARE(Designer->GetElementRect(a).width(), 4 * 20);
        // Removing the 30-point font shifts the indices after it; the field must keep the 20-point
        // size.
        QVERIFY(Designer->RemoveFont("Arial;30;"));
        QCOMPARE(Designer->GetElementRect(a).width(), 4 * 20);
        const QString b = Designer->AddTextField("kurz", 500, 900, FirstPage, AlignLeft);
        QVERIFY(Designer->UpdateTextField(b, "kurz", FirstPage, AlignLeft, 0, 0));
        // The text is set on the field object directly, not through UpdateTextField. This assumes
        // the last field is b, and the wider box proves the size cache notices such changes.
        Designer->TextFields().last()->Text = "ein neuer, längerer Text";
        QVERIFY(Designer->GetElementRect(b).width() > before.width());
    }

    void dragRepaintsOnlyTheFrame()
    {
        // Ten columns and thirty rows; field 155 lies in row 15, column 5.
        for (int i = 0; i < 300; ++i)
            Designer->AddTextField(
                QString("Feld %1").arg(i), 100 + (i % 10) * 190, 100 + (i / 10) * 90, FirstPage, AlignLeft);
        box()->ResetPaintStatistics();
        m_form->Redraw();
        QCoreApplication::processEvents();
        // One full redraw draws the elements exactly once.
        QCOMPARE(box()->DrawCount(), 1);
        const QString name = Designer->TextFields().at(155)->Name;
        const QRect r = Designer->GetElementRect(name);
        const qint64 pageArea = qint64(box()->width()) * box()->height();

        // A full redraw for comparison.
        box()->ResetPaintStatistics();
        QElapsedTimer t;
        t.start();
        m_form->Redraw();
        QCoreApplication::processEvents();
        // Timings are only printed by qInfo below, never compared.
        const qint64 fullNs = t.nsecsElapsed();
        QCOMPARE(box()->PaintedArea(), pageArea);

        const int moves = 40;
        const QPoint from = r.center();
        // The press comes before the reset, so only the moves are counted.
        QTest::mousePress(box(), Qt::LeftButton, Qt::NoModifier, from);
        box()->ResetPaintStatistics();
        t.restart();
        for (int i = 1; i <= moves; ++i) {
            // Each move shifts the frame by 3,2 px from the previous one.
            QTest::mouseMove(box(), from + QPoint(3 * i, 2 * i));
            QCoreApplication::processEvents();
        }
        const qint64 moveNs = t.nsecsElapsed() / moves;
        QCOMPARE(box()->DrawCount(), 0);
        // Paints may be merged, so at least 20 of the 40 moves must have painted.
        QVERIFY(box()->PaintCount() >= moves / 2);
        // Each move paints at most the old and the new frame (with its pen's pixel).
        const qint64 frameArea = qint64(r.width() + 1) * (r.height() + 1);
        const qint64 perMove = box()->PaintedArea() / box()->PaintCount();
        QVERIFY2(
            perMove <= 2 * frameArea, qPrintable(QString("%1 px per move, frame %2 px").arg(perMove).arg(frameArea)));
        // Each move paints less than 1 % of the page.
        QVERIFY(perMove * 100 < pageArea);
        qInfo("300 elements: full redraw %lld us, one drag move %lld us, %lld of %lld px painted per move",
            fullNs / 1000, moveNs / 1000, perMove, pageArea);

        QTest::mouseRelease(box(), Qt::LeftButton, Qt::NoModifier, from + QPoint(3 * moves, 2 * moves));
        QCoreApplication::processEvents();
        // The drop draws the elements exactly once and neither adds nor removes an element.
        QCOMPARE(box()->DrawCount(), 1);
        QCOMPARE(Designer->TextFields().size(), 300);
    }
};

QTEST_MAIN(tst_DesignerCanvas)
#include "tst_designercanvas.moc"
