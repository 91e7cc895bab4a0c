#include "UPrintDevice.h"
#include "UReKuOut.h"
#include "UReKuPre.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

namespace {
const QStringList List { "B", "F DejaVu Sans;20;B", "T Erste;100;100", "N", "F DejaVu Sans;20;", "T Zweite;100;100",
    "N", "F DejaVu Sans;20;", "T Dritte;100;100", "E" };

// Columns that hold dark pixels in the page image.
QRect inkBox(QWidget *w)
{
    const QImage img = w->grab().toImage();
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 80)
                box |= QRect(x, y, 1, 1);
    return box;
}
} // namespace

class TestPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }

    // Page choice, zoom by keys and track bar, pan with Page Up/Down and the mouse.
    void pagesZoomAndPan()
    {
        {
            QSettings s(QSettings::IniFormat, QSettings::UserScope, "Dorwick' Billing");
            s.setValue("PrevWinZoom", 100);
        }
        TForm_Preview form(SplitPages(List));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *spin = form.findChild<QSpinBox *>("SpinEdit_Seite");
        auto *zoom = form.findChild<QSlider *>("TrackBar_Zoom");
        auto *image = form.findChild<QWidget *>("Image_Seite");
        QVERIFY(spin && zoom && image);
        auto *edit = spin->findChild<QLineEdit *>();
        QCOMPARE(form.findChild<QLabel *>("Label_Von")->text(), QStringLiteral("von 3"));
        QCOMPARE(form.PageCount(), 3);
        QCOMPARE(form.CurrentPageLines().last(), QStringLiteral("T Erste;100;100"));

        // A text drawn 10 mm from the sheet's corner, as big as 20 points on the screen.
        const QRect ink100 = inkBox(image);
        QVERIFY(!ink100.isEmpty());
        const double pxPerMm = image->logicalDpiX() / 25.4;
        QVERIFY(qAbs(ink100.left() - 10 * pxPerMm) <= 3);

        edit->selectAll();
        QTest::keyClicks(edit, "3");
        QCOMPARE(form.PageIndex(), 2);
        QCOMPARE(form.CurrentPageLines().last(), QStringLiteral("T Dritte;100;100"));
        edit->selectAll();
        QTest::keyClicks(edit, "1");
        QCOMPARE(form.PageIndex(), 0);
        edit->selectAll();
        QTest::keyClicks(edit, "9"); // past the end: the last page
        QCOMPARE(form.PageIndex(), 2);
        QCOMPARE(form.CurrentPageLines().last(), QStringLiteral("T Dritte;100;100"));

        // "+" and "-" move the zoom by 5 and are not typed.
        QTest::keyClick(edit, '+');
        QTest::keyClick(edit, '+');
        QCOMPARE(zoom->value(), 110);
        QCOMPARE(form.findChild<QLabel *>("Label_Prozent")->text(), QStringLiteral("110%"));
        zoom->setValue(200);
        QTest::keyClick(edit, '+');
        QCOMPARE(zoom->value(), 200);
        QCOMPARE(spin->value(), 3);
        const QRect ink200 = inkBox(image);
        QVERIFY(ink200.width() > ink100.width() * 1.8);

        // Page Up then Page Down returns to the same place; zooming keeps the offset.
        QTest::keyClick(edit, Qt::Key_PageUp);
        QCOMPARE(form.PanOffset(), QPoint(0, 150));
        zoom->setValue(50);
        QCOMPARE(form.PanOffset(), QPoint(0, 150));
        QTest::keyClick(edit, Qt::Key_PageDown);
        QCOMPARE(form.PanOffset(), QPoint(0, 0));

        QTest::mousePress(image, Qt::LeftButton, {}, QPoint(100, 100));
        QMouseEvent move(QEvent::MouseMove, QPointF(130, 80), image->mapToGlobal(QPointF(130, 80)), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(image, &move);
        QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(130, 80));
        QCOMPARE(form.PanOffset(), QPoint(30, -20));
        // The wheel scrolls the page: a notch down moves it up by a third of Page Up.
        QWheelEvent wheel(QPointF(50, 50), image->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(image, &wheel);
        QCOMPARE(form.PanOffset(), QPoint(30, -70));
        zoom->setValue(155);
    }

    // Zoom, position and size are read when the window opens and written when it closes.
    void settingsKept()
    {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, "Dorwick' Billing");
        s.sync();
        QCOMPARE(s.value("PrevWinZoom").toInt(), 155);
        QVERIFY(s.contains("PrevWinWidth"));
        TForm_Preview form({});
        QCOMPARE(form.Zoom(), 155);
        QCOMPARE(form.PageCount(), 1); // an empty list is one empty page
    }

    // The engine's preview hook opens the modal window.
    void showPreviewHandler()
    {
        InstallPreviewHandler();
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<TForm_Preview *>(QApplication::activeModalWidget());
            shown = w && w->PageCount() == 3;
            if (w)
                w->accept();
        });
        int result = -1;
        ShowPreviewList(List, result);
        QCOMPARE(result, 0);
        QVERIFY(shown);
        // Escape closes it asking for no more previews of the run.
        QTimer::singleShot(0, [&] {
            if (QWidget *w = QApplication::activeModalWidget())
                QTest::keyClick(w, Qt::Key_Escape);
        });
        ShowPreviewList(List, result);
        QCOMPARE(result, PreviewEndsRun);
        SetPreviewHandler({});
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
