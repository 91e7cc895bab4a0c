/*
 * Checks the widget helpers against real Qt widgets. It covers reading and setting the current
 * index of a list box, choosing a combo box entry by index or by text prefix, what WaitMs does to
 * timers while a window is shown, and the automatic formatting of a date typed into a line edit.
 */
#include "UCfg.h"
#include "UCfgGui.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

class TestCfgGui : public QObject
{
    Q_OBJECT
private slots:
    void listBoxIndex()
    {
        QListWidget single;
        single.addItems({ "a", "b", "c" });
        // Nothing is selected at first, so the index reads -1.
        QCOMPARE(GetListBoxIndex(&single), -1);
        SetListBoxIndex(&single, 2);
        QCOMPARE(GetListBoxIndex(&single), 2);
        QVERIFY(single.item(2)->isSelected());
        SetListBoxIndex(&single, -1);
        QCOMPARE(GetListBoxIndex(&single), -1);

        // several selected items: the caret item counts, and moving it selects nothing
        QListWidget multi;
        multi.setSelectionMode(QAbstractItemView::MultiSelection);
        multi.addItems({ "a", "b", "c" });
        multi.item(0)->setSelected(true);
        // The index follows the current item. Item 0 keeps its selection, and item 1 becomes
        // current without being selected.
        SetListBoxIndex(&multi, 1);
        QCOMPARE(GetListBoxIndex(&multi), 1);
        QVERIFY(multi.item(0)->isSelected());
        QVERIFY(!multi.item(1)->isSelected());
    }

    void comboHelpers()
    {
        QComboBox combo;
        combo.setEditable(true);
        // With no entries, even an editable combo shows no index and no text.
        SelectComboIndex(&combo, 0); // empty list
        QCOMPARE(combo.currentIndex(), -1);
        QCOMPARE(combo.currentText(), QString());
        combo.addItems({ "DEU", "ENG", "English" });
        SelectComboIndex(&combo, 1);
        QCOMPARE(combo.currentIndex(), 1);
        QCOMPARE(combo.currentText(), QStringLiteral("ENG"));
        // The match is case-sensitive, so only "English" starts with "En".
        SelectComboPrefix(&combo, "En");
        QCOMPARE(combo.currentIndex(), 2);
        SelectComboPrefix(&combo, "en"); // case-sensitive: none
        QCOMPARE(combo.currentIndex(), -1);
        QCOMPARE(combo.currentText(), QString());
        // The first entry starting with the prefix wins, so "ENG" is chosen before "English".
        SelectComboPrefix(&combo, "E");
        QCOMPARE(combo.currentText(), QStringLiteral("ENG"));
    }

    // The window programs run another event dispatcher than the console ones.
    void waitMsHoldsTimersBackInWindowPrograms()
    {
        int fired = 0;
        QTimer t;
        t.setInterval(5);
        connect(&t, &QTimer::timeout, this, [&] { ++fired; });
        t.start();
        QLineEdit edit;
        edit.show();
        // While WaitMs runs, the 5 ms timer does not fire. QTRY_VERIFY then lets it fire
        // afterwards.
        WaitMs(50);
        QCOMPARE(fired, 0);
        QTRY_VERIFY(fired > 0);
    }

    void dateEditTyping()
    {
        QLineEdit edit;
        edit.setObjectName("Edit_Datum");
        QObject::connect(&edit, &QLineEdit::textChanged, &edit, [&] { AutoFormatDateEdit(&edit); });
        // After two day digits a dot is added.
        QTest::keyClicks(&edit, "12");
        QCOMPARE(edit.text(), QStringLiteral("12."));
        QTest::keyClicks(&edit, "03");
        const QString year = QString::number(QDate::currentDate().year());
        QCOMPARE(edit.text(), "12.03." + year);
        QCOMPARE(edit.selectedText(), year); // the year is selected for overtyping
        QTest::keyClicks(&edit, "2025");
        QCOMPARE(edit.text(), QStringLiteral("12.03.2025"));

        edit.clear();
        QTest::keyClicks(&edit, "3");
        QTest::keyClicks(&edit, "5"); // "35." is typed, day 35 is refused at the month
        // Only "0" of "01" is accepted.
        QTest::keyClicks(&edit, "01");
        QCOMPARE(edit.text(), QStringLiteral("35.0"));
    }
};

QTEST_MAIN(TestCfgGui)
#include "tst_cfggui.moc"
