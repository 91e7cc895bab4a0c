// The person dialog offscreen on a real database: a new person's defaults, the PIN rule of
// each tariff, mandatory marks, the date typing aid, what counts as a change, and saving
// through its buttons.

#include "AdminSite.h"
#include "LogDir.h"
#include "ScriptedPrompter.h"
#include "UPDaten_Arvelo.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestPersonDialog : public QObject
{
    Q_OBJECT

    LogDir m_logs;
    // Supplies the database and its tariffs, creates persons, runs queries, and plays a second
    // workstation through otherWorkstation.
    AdminSite m_site;

    template <class T> static T *child(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QLatin1String(name));
        // qFatal ends the whole run. A QVERIFY here would only return from the helper, and callers
        // go on to dereference the pointer.
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    static void pick(TForm_DatenArvelo &dlg, const QString &number)
    {
        auto *combo = child<QComboBox>(&dlg, "ComboBox_Tarif");
        // The " - " in the prefix stops "1" from matching "12 - ". If no item matches, the
        // selection is left unchanged.
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i).startsWith(number + QStringLiteral(" - ")))
                combo->setCurrentIndex(i);
    }

private slots:
    void initTestCase() { QVERIFY2(m_site.ok(), qPrintable(m_site.why())); }
    void init()
    {
        // Both globals are changed by single tests, so they are reset before each one.
        MandatoryPersonFields.clear();
        ShortPersonNames = false;
    }

    void newPersonDefaults()
    {
        ScriptedPrompter prompter;
        TForm_DatenArvelo dlg;
        dlg.ShowPin = true;
        // An empty id loads a new person.
        dlg.LoadPerson(QString());
        dlg.show();
        QCOMPARE(child<QLineEdit>(&dlg, "Edit_DatAuf")->text(), QDate::currentDate().toString("dd.MM.yyyy"));
        // tariffs sorted as text, the first one selected: tariff 1 with a generated PIN of 4 digits
        auto *combo = child<QComboBox>(&dlg, "ComboBox_Tarif");
        // Sorting as text puts "12" right after "1". The first tariff's PIN is generated, so it is
        // shown but disabled.
        QCOMPARE(combo->count(), 5);
        QVERIFY(combo->currentText().startsWith(QStringLiteral("1 - Patient")));
        QCOMPARE(combo->itemText(1).left(5), QStringLiteral("12 - "));
        auto *pin = child<QLineEdit>(&dlg, "Edit_PatPIN");
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}$")).match(pin->text()).hasMatch());
        QVERIFY(pin->text() != QStringLiteral("9999"));
        QVERIFY(pin->isVisible() && !pin->isEnabled());
        const TPersonData v = dlg.Values();
        // Defaults for a new person: status index 3 and the tele, TV and internet options on,
        // automatic deletion not stopped.
        QCOMPARE(v.statusIndex, 3);
        QVERIFY(v.isTele && v.isTv && v.isInet && !v.stopAutoDel);
        auto *ok = child<QPushButton>(&dlg, "Button_OK");
        auto *save = child<QPushButton>(&dlg, "Button_Save");
        // Both buttons stay disabled until something counts as a change. Typing a name enables
        // them.
        QVERIFY(!ok->isEnabled() && !save->isEnabled());
        QVERIFY(!dlg.Modified());
        QTest::keyClicks(child<QLineEdit>(&dlg, "Edit_Name"), QStringLiteral("Neu"));
        QVERIFY(dlg.Modified());
        QVERIFY(ok->isEnabled() && save->isEnabled());
        QVERIFY(prompter.texts().isEmpty());
    }

    void pinRules()
    {
        ScriptedPrompter prompter;
        TForm_DatenArvelo dlg;
        dlg.ShowPin = true;
        dlg.LoadPerson(QString());
        dlg.show();
        auto *pin = child<QLineEdit>(&dlg, "Edit_PatPIN");
        auto *label = child<QLabel>(&dlg, "Label_PatPIN");
        pick(dlg, QStringLiteral("12"));
        // Rule 5 gives a generated five-character PIN. Rule 0 hides the PIN and its label. The
        // negative rule of tariff 2 makes the field editable for a PIN typed at admission.
        QCOMPARE(dlg.PinRule(), 5);
        QCOMPARE(pin->text().size(), 5);
        pick(dlg, QStringLiteral("3"));
        QCOMPARE(dlg.PinRule(), 0);
        QVERIFY(pin->text().isEmpty());
        QVERIFY(!pin->isVisible() && !label->isVisible());
        pick(dlg, QStringLiteral("2"));
        QCOMPARE(dlg.PinRule(), -4);
        QVERIFY(pin->isVisible() && pin->isEnabled());
        // typing a PIN alone is no change
        TForm_DatenArvelo fresh;
        fresh.ShowPin = true;
        fresh.LoadPerson(QString());
        fresh.show();
        pick(fresh, QStringLiteral("2"));
        // Hiding and showing the dialog again is expected to leave nothing counted as a change
        // yet.
        fresh.hide(); // shown again: nothing counted so far
        fresh.show();
        QTest::keyClicks(child<QLineEdit>(&fresh, "Edit_PatPIN"), QStringLiteral("1234"));
        QVERIFY(!fresh.Modified());
        QVERIFY(!child<QPushButton>(&fresh, "Button_OK")->isEnabled());

        // without KX a manual tariff cannot be used for an admission
        TForm_DatenArvelo noKx;
        // Without ShowPin, choosing tariff 2 with its typed PIN is refused with a message. The PIN
        // stays hidden and both buttons stay disabled.
        noKx.ShowPin = false;
        noKx.LoadPerson(QString());
        noKx.show();
        pick(noKx, QStringLiteral("2"));
        QCOMPARE(prompter.texts(), QStringList { "Für diesen Tarif können sie keine Anmeldung durchführen!" });
        QVERIFY(!child<QLineEdit>(&noKx, "Edit_PatPIN")->isVisible());
        QVERIFY(!child<QPushButton>(&noKx, "Button_OK")->isEnabled());
        QVERIFY(!child<QPushButton>(&noKx, "Button_Save")->isEnabled());
    }

    void mandatoryMarksAndLimits()
    {
        // The empty entry ends the list, so Edit_Strasse is not mandatory although it is named
        // after it.
        MandatoryPersonFields = QStringLiteral("Edit_Name;Edit_Ort;;Edit_Strasse");
        ShortPersonNames = true;
        TForm_DatenArvelo dlg;
        dlg.LoadPerson(QString());
        dlg.show();
        const QColor red(Qt::red);
        QCOMPARE(child<QLabel>(&dlg, "Label_Name")->palette().color(QPalette::WindowText), red);
        QCOMPARE(child<QLabel>(&dlg, "Label_Ort")->palette().color(QPalette::WindowText), red);
        // the list ends at its first empty entry
        QVERIFY(child<QLabel>(&dlg, "Label_Strasse")->palette().color(QPalette::WindowText) != red);
        QVERIFY(child<QLabel>(&dlg, "Label_Vorname")->palette().color(QPalette::WindowText) != red);
        // no field takes more typing than its column holds
        const auto typed = [&](const char *name) {
            auto *e = child<QLineEdit>(&dlg, name);
            for (int i = 0; i < 110; ++i)
                e->insert(QStringLiteral("x"));
            const int n = int(e->text().size());
            e->clear();
            return n;
        };
        // ShortPersonNames limits the name to 20 characters. Town and street take 100, and the
        // station takes 64.
        QCOMPARE(typed("Edit_Name"), 20);
        QCOMPARE(typed("Edit_Ort"), 100);
        QCOMPARE(typed("Edit_Strasse"), 100);
        QCOMPARE(typed("Edit_Station"), 64);
        QVERIFY(!dlg.MandatoryFieldsFilled());
        child<QLineEdit>(&dlg, "Edit_Name")->setText(QStringLiteral("A"));
        child<QLineEdit>(&dlg, "Edit_Ort")->setText(QStringLiteral(" "));
        // A single blank fills the town field.
        QVERIFY(dlg.MandatoryFieldsFilled()); // blanks count as text
        QCOMPARE(dlg.width(), 352);
    }

    void dateTypingAid()
    {
        TForm_DatenArvelo dlg;
        dlg.LoadPerson(QString());
        dlg.show();
        auto *e = child<QLineEdit>(&dlg, "Edit_Geburtstag");
        e->setFocus();
        // After two day digits a dot is added.
        QTest::keyClicks(e, QStringLiteral("31"));
        QCOMPARE(e->text(), QStringLiteral("31."));
        QTest::keyClicks(e, QStringLiteral("12"));
        const QString year = QString::number(QDate::currentDate().year());
        // After the month the current year is appended and selected, so typing replaces it.
        QCOMPARE(e->text(), QStringLiteral("31.12.") + year);
        QCOMPARE(e->selectedText(), year);
        e->clear();
        QTest::keyClicks(e, QStringLiteral("3x"));
        // The letter is dropped.
        QCOMPARE(e->text(), QStringLiteral("3"));
        e->clear();
        QTest::keyClicks(e, QStringLiteral("3132"));
        // After "31." and the 3, the fourth digit 2 is dropped.
        QCOMPARE(e->text(), QStringLiteral("31.3"));
        QTest::keyClicks(e, QStringLiteral("."));
        QCOMPARE(e->text(), QStringLiteral("31.3"));
        e->setText(QStringLiteral("01.01.2000"));
        QTest::keyClicks(e, QStringLiteral("7"));
        // A complete date takes no more digits.
        QCOMPARE(e->text(), QStringLiteral("01.01.2000"));
        QVERIFY(dlg.Modified());
    }

    void savingThroughTheButtons()
    {
        ScriptedPrompter prompter;
        TForm_DatenArvelo dlg;
        dlg.ShowPin = true;
        dlg.LoadPerson(QString());
        dlg.show();
        // Tariff 3 has no PIN, so the person can be stored with only a name.
        pick(dlg, QStringLiteral("3"));
        child<QLineEdit>(&dlg, "Edit_Name")->setText(QStringLiteral("Knopf"));
        child<QLineEdit>(&dlg, "Edit_Vorname")->setText(QStringLiteral("Karl"));
        // Save stores and keeps the dialog open. It then disables Save, leaves OK enabled and
        // gives the person an id.
        QTest::mouseClick(child<QPushButton>(&dlg, "Button_Save"), Qt::LeftButton);
        QVERIFY2(!dlg.SaveFailed(), qPrintable(prompter.texts().join('|')));
        QVERIFY(!dlg.PatId().isEmpty());
        QVERIFY(dlg.isVisible());
        QVERIFY(!child<QPushButton>(&dlg, "Button_Save")->isEnabled());
        QVERIFY(child<QPushButton>(&dlg, "Button_OK")->isEnabled());
        // the stored person is shown again; its PIN cannot be edited
        QCOMPARE(child<QLineEdit>(&dlg, "Edit_Name")->text(), QStringLiteral("Knopf"));
        QCOMPARE(m_site.text(QStringLiteral("SELECT NAME FROM PIN WHERE PATID = ?"), { dlg.PatId().toInt() }),
            QStringLiteral("Knopf"));

        // OK with an unchanged person closes without writing
        QTest::mouseClick(child<QPushButton>(&dlg, "Button_OK"), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        TForm_DatenArvelo again;
        again.ShowPin = true;
        QVERIFY(again.LoadPerson(dlg.PatId()));
        again.show();
        // 30 February is not a date, so the save fails, the dialog stays open and the message
        // follows.
        child<QLineEdit>(&again, "Edit_Geburtstag")->setText(QStringLiteral("30.02.1970"));
        QTest::mouseClick(child<QPushButton>(&again, "Button_OK"), Qt::LeftButton);
        QVERIFY(again.SaveFailed());
        QVERIFY(again.isVisible()); // a failed save keeps the dialog open
        QCOMPARE(prompter.texts().last(), QStringLiteral("Datensatz fuer PIN  konnte nicht geändert werden!"));
    }

    void storedPinCannotBeEdited_data()
    {
        QTest::addColumn<int>("tariff");
        QTest::newRow("generated PIN") << 1;
        QTest::newRow("PIN typed at admission") << 2;
    }
    void storedPinCannotBeEdited()
    {
        QFETCH(int, tariff);
        // The PIN is "5" followed by the tariff as three digits: tariff 1 gives "5001" and tariff
        // 2 gives "5002".
        const int id = m_site.person(QStringLiteral("Fest"), QString::number(tariff),
            QStringLiteral("5%1").arg(tariff, 3, 10, QLatin1Char('0')), tariff);
        TForm_DatenArvelo dlg;
        dlg.ShowPin = true;
        QVERIFY(dlg.LoadPerson(QString::number(id)));
        dlg.show();
        auto *pin = child<QLineEdit>(&dlg, "Edit_PatPIN");
        QVERIFY(pin->isVisible());
        QCOMPARE(pin->text(), QStringLiteral("5%1").arg(tariff, 3, 10, QLatin1Char('0')));
        // A stored PIN is disabled whether it was generated or typed.
        QVERIFY(!pin->isEnabled());
    }

    // Two workstations hold one person: what one stored survives the other's save, and a field
    // both changed is overwritten only when the user says so.
    void anotherWorkstationsChangesSurvive()
    {
        ScriptedPrompter prompter;
        const int id = m_site.person(QStringLiteral("Zwei"), QStringLiteral("Platz"), QStringLiteral("4455"), 1);
        m_site.dm.ExecSQL(QStringLiteral("UPDATE PIN SET ORT = 'Bonn' WHERE PATID = ?"), { id });
        const QString patId = QString::number(id);
        TForm_DatenArvelo dlg;
        dlg.ShowPin = true;
        QVERIFY(dlg.LoadPerson(patId));
        dlg.show();
        QString out;
        // The other workstation changes only the town after the dialog has loaded the person.
        QVERIFY2(m_site.otherWorkstation({ "EDIT", patId, "Edit_Ort", "Hamburg" }, &out) == 0, qPrintable(out));

        child<QLineEdit>(&dlg, "Edit_Name")->setText(QStringLiteral("Zweite"));
        QTest::mouseClick(child<QPushButton>(&dlg, "Button_Save"), Qt::LeftButton);
        QVERIFY2(!dlg.SaveFailed(), qPrintable(prompter.texts().join('|')));
        QVERIFY(prompter.texts().isEmpty());
        // Both changes survive: the name from this dialog and the town from the other workstation,
        // with no question. The dialog then shows the other's town.
        QCOMPARE(m_site.text(QStringLiteral("SELECT NAME || '/' || ORT FROM PIN WHERE PATID = ?"), { id }),
            QStringLiteral("Zweite/Hamburg"));
        QCOMPARE(child<QLineEdit>(&dlg, "Edit_Ort")->text(), QStringLiteral("Hamburg"));

        // both change the surname
        QVERIFY2(m_site.otherWorkstation({ "EDIT", patId, "Edit_Name", "Erste" }, &out) == 0, qPrintable(out));
        child<QLineEdit>(&dlg, "Edit_Name")->setText(QStringLiteral("Dritte"));
        // The answer No to the question about the field changed on both sides fails the save and
        // leaves the other's "Erste".
        prompter.answer(TPrompter::AnswerNo);
        QTest::mouseClick(child<QPushButton>(&dlg, "Button_Save"), Qt::LeftButton);
        QVERIFY(dlg.SaveFailed());
        QCOMPARE(prompter.texts().size(), 1);
        QVERIFY2(prompter.texts().first().contains(QStringLiteral("anderen Arbeitsplatz geändert: Name")),
            qPrintable(prompter.texts().first()));
        QCOMPARE(m_site.text(QStringLiteral("SELECT NAME FROM PIN WHERE PATID = ?"), { id }), QStringLiteral("Erste"));
        prompter.answer(TPrompter::AnswerYes);
        // The edit is still in the dialog, and the answer Yes overwrites the name and keeps the
        // town.
        QTest::mouseClick(child<QPushButton>(&dlg, "Button_Save"), Qt::LeftButton);
        QVERIFY(!dlg.SaveFailed());
        QCOMPARE(m_site.text(QStringLiteral("SELECT NAME || '/' || ORT FROM PIN WHERE PATID = ?"), { id }),
            QStringLiteral("Dritte/Hamburg"));
    }

    // Names longer than their field are shown and stored whole unless the user edits them;
    // the limit counts characters, also those outside the Basic Multilingual Plane.
    void longNamesAreNeverCut_data()
    {
        QTest::addColumn<bool>("shortNames");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("limit");
        QTest::newRow("20 characters, a longer name") << true << QStringLiteral("Hohenzollern-Sigmaringen") << 20;
        // One code point outside the BMP takes two UTF-16 units, so 60 of them take 120 units.
        const QString bold = QString::fromUcs4(U"\U0001D400", 1);
        const QString wide = bold.repeated(60); // 60 letters, 120 UTF-16 units
        // Without short names the limit is 100 characters.
        QTest::newRow("60 letters outside the BMP") << false << wide << 100;
    }
    void longNamesAreNeverCut()
    {
        QFETCH(bool, shortNames);
        QFETCH(QString, name);
        QFETCH(int, limit);
        ScriptedPrompter prompter;
        ShortPersonNames = shortNames;
        const int id = m_site.person(name, QStringLiteral("Vor"), QStringLiteral("6161"), 1);
        TForm_DatenArvelo dlg;
        dlg.ShowPin = true;
        QVERIFY(dlg.LoadPerson(QString::number(id)));
        dlg.show();
        auto *edit = child<QLineEdit>(&dlg, "Edit_Name");
        // The first row's name has 24 characters, more than its limit of 20, and is still shown
        // whole.
        QCOMPARE(edit->text(), name);

        // only the town changes: the name is stored as it was
        child<QLineEdit>(&dlg, "Edit_Ort")->setText(QStringLiteral("Sigmaringen"));
        QTest::mouseClick(child<QPushButton>(&dlg, "Button_Save"), Qt::LeftButton);
        QVERIFY2(!dlg.SaveFailed(), qPrintable(prompter.texts().join('|')));
        QCOMPARE(m_site.text(QStringLiteral("SELECT NAME FROM PIN WHERE PATID = ?"), { id }), name);
        QCOMPARE(edit->text(), name);

        // a new name is typed up to the limit in characters, not beyond
        edit->clear();
        // Takes both units when the first one is a high surrogate, so whole code points are
        // inserted.
        const QString letter = name.left(name.at(0).isHighSurrogate() ? 2 : 1);
        for (int i = 0; i < limit + 3; ++i)
            edit->insert(letter);
        // toUcs4 counts code points, so 103 inserts leave exactly the limit: 20 characters, or 100
        // wide letters in 200 units.
        QCOMPARE(int(edit->text().toUcs4().size()), limit);
        // Removes the person again once the row is done.
        m_site.dm.ExecSQL(QStringLiteral("DELETE FROM PIN WHERE PATID = ?"), { id });
    }
};

QTEST_MAIN(TestPersonDialog)
#include "tst_persondialog.moc"
