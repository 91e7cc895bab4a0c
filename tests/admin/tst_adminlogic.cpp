#include "MemIniStore.h"
#include "UAdminRights.h"
#include "UAdminTariffList.h"
#include "UGeneralSettings.h"
#include "UHelpFile.h"
#include "UMandant.h"
#include "UUserEditor.h"

#include <QtTest>

// The administration program's rules without its windows: which pages a user sees, the
// tariff list items, the user editor's records and the general settings' values.
class TestAdminLogic : public QObject
{
    Q_OBJECT
private slots:
    void pagesByRights_data();
    void pagesByRights();
    void pageParents();
    void tariffItems();
    void showUserRecord_data();
    void showUserRecord();
    void rightsField_data();
    void rightsField();
    void numberListText_data();
    void numberListText();
    void userRecordPassword();
    void deleteRefusal();
    void searchFieldsAndMandatoryFields();
    void helpTopics();
};

namespace {
// The short names of the pages, so that the table below stays readable.
QString shortNames(const QStringList &pages)
{
    QStringList out;
    for (QString p : pages)
        out << p.remove(QStringLiteral("TabSheet_"));
    return out.join(QLatin1Char(' '));
}

QString framed(const QString &codes)
{
    return QLatin1Char(',') + codes + QLatin1Char(',');
}
} // namespace

void TestAdminLogic::pagesByRights_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QString>("atStartUp");
    QTest::addColumn<QString>("settingsOpened");
    const QString evaluations = QStringLiteral("Auswert AuswAuswertung Rechnungsauswertung AuswGrafisch quorCTA");
    // No rights: person administration and the evaluations without statistics, no settings.
    QTest::newRow("none") << ""
                          << "PINDaten " + evaluations << "PINDaten " + evaluations;
    // VS keeps the user on "&Verwaltung" alone.
    QTest::newRow("VS") << "VS"
                        << "PINDaten"
                        << "PINDaten";
    QTest::newRow("VS with KU and SE") << "VS,KU,SE"
                                       << "PINDaten"
                                       << "PINDaten";
    // NK hides "Nutzer" at start-up (opening "&Einstellungen" shows it for KU all the same), the call
    // evaluation and the archive of its invoices.
    QTest::newRow("NK,KU") << "NK,KU"
                           << "PINDaten Auswert AuswGrafisch quorCTA Config Fibu"
                           << "PINDaten Auswert AuswGrafisch quorCTA Config EinstUser Fibu";
    // KX opens the settings with only "Rechnung" and "Allgemeines".
    QTest::newRow("KX") << "KX"
                        << "PINDaten " + evaluations + " Config Fibu Allgemeines"
                        << "PINDaten " + evaluations + " Config Fibu Allgemeines";
    // SE, like any S-number, opens the statistics page.
    QTest::newRow("SE") << "SE"
                        << "PINDaten Auswert AuswAuswertung Rechnungsauswertung AuswStatistik AuswGrafisch quorCTA"
                        << "PINDaten Auswert AuswAuswertung Rechnungsauswertung AuswStatistik AuswGrafisch quorCTA";
    QTest::newRow("S-number") << "S4"
                              << "PINDaten Auswert AuswAuswertung Rechnungsauswertung AuswStatistik "
                                 "AuswGrafisch quorCTA"
                              << "PINDaten Auswert AuswAuswertung Rechnungsauswertung AuswStatistik "
                                 "AuswGrafisch quorCTA";
    QTest::newRow("KT,WS") << "KT,WS"
                           << "PINDaten " + evaluations + " Config EinstTarif Fibu Allgemeines Wartung"
                           << "PINDaten " + evaluations + " Config EinstTarif Fibu Allgemeines Wartung";
    // WS alone shows "Wartung" only inside "&Einstellungen", which needs a K code: nothing.
    QTest::newRow("WS") << "WS"
                        << "PINDaten " + evaluations << "PINDaten " + evaluations;
    // NE hides the settings whatever K codes there are; NG hides the call evaluation and its archive.
    QTest::newRow("KU,NE,NG") << "KU,NE,NG"
                              << "PINDaten Auswert AuswGrafisch quorCTA"
                              << "PINDaten Auswert AuswGrafisch quorCTA";
    QTest::newRow("all") << "KT,KU,KN,KX,SE,PF,WS"
                         << "PINDaten Auswert AuswAuswertung Rechnungsauswertung AuswStatistik AuswGrafisch "
                            "quorCTA Config EinstUser EinstNst EinstTarif Fibu Allgemeines Wartung"
                         << "PINDaten Auswert AuswAuswertung Rechnungsauswertung AuswStatistik AuswGrafisch "
                            "quorCTA Config EinstUser EinstNst EinstTarif Fibu Allgemeines Wartung";
    // A code only framed by commas counts: "KUX" is not KU, but it begins with K.
    QTest::newRow("KUX") << "KUX"
                         << "PINDaten " + evaluations + " Config Fibu Allgemeines"
                         << "PINDaten " + evaluations + " Config Fibu Allgemeines";
}

void TestAdminLogic::pagesByRights()
{
    QFETCH(QString, rights);
    QFETCH(QString, atStartUp);
    QFETCH(QString, settingsOpened);
    QCOMPARE(shortNames(VisibleAdminPages(framed(rights), TPageMoment::StartUp)), atStartUp);
    QCOMPARE(shortNames(VisibleAdminPages(framed(rights), TPageMoment::SettingsOpened)), settingsOpened);
}

void TestAdminLogic::pageParents()
{
    QCOMPARE(AdminPageNames().size(), 14);
    QCOMPARE(AdminParentPage(QStringLiteral("TabSheet_quorCTA")), QStringLiteral("TabSheet_Auswert"));
    QCOMPARE(AdminParentPage(QStringLiteral("TabSheet_EinstUser")), QStringLiteral("TabSheet_Config"));
    QCOMPARE(AdminParentPage(QStringLiteral("TabSheet_Config")), QString());
    QVERIFY(!IsAdminPageShown(QStringLiteral("TabSheet_Unbekannt"), QStringLiteral(",KU,")));
}

void TestAdminLogic::tariffItems()
{
    const QString longName(70, QLatin1Char('x'));
    const QStringList items = TariffListItems({ { 2, QStringLiteral("Personal") }, { 10, QStringLiteral("Zehn") },
        { 1, QStringLiteral("Patient") }, { 11, longName } });
    QCOMPARE(items.size(), 4);
    // Sorted as text: "10" and "11" come between "1" and "2".
    QCOMPARE(TariffItemNumber(items.at(0)), 1);
    QCOMPARE(TariffItemNumber(items.at(1)), 10);
    QCOMPARE(TariffItemNumber(items.at(2)), 11);
    QCOMPARE(TariffItemNumber(items.at(3)), 2);
    // A name longer than the old 60 characters is kept whole, and every item has its width.
    QVERIFY(items.at(2).contains(QStringLiteral("11 - ") + longName));
    for (const QString &item : items)
        QCOMPARE(item.size(), items.at(2).size());
    QVERIFY(items.at(0).startsWith(QStringLiteral("1 - Patient ")));
    // Short names alone keep the width of 65 the lists always had.
    QCOMPARE(TariffListItems({ { 3, QStringLiteral("A") } }).at(0).size(), 65);
    QCOMPARE(TariffItemNumber(QString()), -1);
}

void TestAdminLogic::showUserRecord_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("tariffs");
    QTest::addColumn<QString>("statistics");
    QTest::addColumn<QString>("codesOn");
    QTest::addColumn<QString>("language");
    QTest::newRow("SE and S-numbers") << "h;SE,S4,S7"
                                      << ""
                                      << "4,7"
                                      << "SE"
                                      << "";
    QTest::newRow("SE alone") << "h;SE;ENG"
                              << ""
                              << ""
                              << "SE"
                              << "ENG";
    QTest::newRow("tariffs and held codes") << "h;KT,KX,VS,NG,T1,T3,S2;DEU"
                                            << "1,3"
                                            << "2"
                                            << "KT KX VS NG"
                                            << "DEU";
    // KB and KA are kept in records but not shown.
    QTest::newRow("cash codes") << "h;KB,KA,PR"
                                << ""
                                << ""
                                << "PR"
                                << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << ""
                           << "";
}

void TestAdminLogic::showUserRecord()
{
    QFETCH(QString, value);
    QFETCH(QString, tariffs);
    QFETCH(QString, statistics);
    QFETCH(QString, codesOn);
    QFETCH(QString, language);
    const TUserEditorView v = ShowUserRecord(value);
    QCOMPARE(v.tariffs, tariffs);
    QCOMPARE(v.statistics, statistics);
    QCOMPARE(v.language, language);
    QStringList on;
    for (const QString &code : UserEditorShownCodes() + UserEditorHeldCodes()) {
        if (v.codes.value(code))
            on << code;
    }
    QCOMPARE(on.join(QLatin1Char(' ')), codesOn);
}

void TestAdminLogic::rightsField_data()
{
    QTest::addColumn<QString>("codesOn");
    QTest::addColumn<QString>("tariffs");
    QTest::addColumn<QString>("statistics");
    QTest::addColumn<QString>("field");
    QTest::newRow("example") << "SE KT"
                             << "1,2"
                             << "3"
                             << "KT,SE,T1,T2,S3";
    // Codes go out in the editor's order whatever order they were set in; held codes follow WS.
    QTest::newRow("order") << "NG VS WS KU PR"
                           << ""
                           << ""
                           << "KU,WS,VS,PR,NG,";
    QTest::newRow("no tariff") << "KT"
                               << ""
                               << "4,7"
                               << "KT,S4,S7";
    // Blanks and empty entries do not become entries of their own.
    QTest::newRow("blanks") << ""
                            << " 1 , ,2"
                            << "3 ,, 4"
                            << "T1,T2,S3,S4";
    // A blank separates numbers as a comma does: "1 2" is tariffs 1 and 2, not 12.
    QTest::newRow("blank between numbers") << ""
                                           << "1 2"
                                           << "3  4"
                                           << "T1,T2,S3,S4";
    QTest::newRow("nothing") << ""
                             << ""
                             << ""
                             << "";
}

void TestAdminLogic::rightsField()
{
    QFETCH(QString, codesOn);
    QFETCH(QString, tariffs);
    QFETCH(QString, statistics);
    QFETCH(QString, field);
    QMap<QString, bool> codes;
    for (const QString &c : codesOn.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        codes[c] = true;
    codes[QStringLiteral("KB")] = true; // never written
    QCOMPARE(BuildRightsField(codes, tariffs, statistics), field);
    // What the editor writes, it shows again.
    const TUserEditorView back = ShowUserRecord(QStringLiteral("h;") + field);
    for (const QString &c : codesOn.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        QVERIFY(back.codes.value(c));
}

void TestAdminLogic::numberListText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("numbers") << "1,2, 13" << true;
    QTest::newRow("empty") << "" << true;
    // A ";" would end field 1 of the record and start a language field.
    QTest::newRow("semicolon") << "1;KU" << false;
    QTest::newRow("letters") << "1,KU" << false;
    QTest::newRow("sql") << "1) or (1=1" << false;
    QTest::newRow("minus") << "-1" << false;
}

void TestAdminLogic::numberListText()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(IsNumberListText(text), accepted);
}

void TestAdminLogic::userRecordPassword()
{
    const QString stored = QStringLiteral("$pbkdf2-sha256$alt;KT;ENG");
    // An empty password field keeps the stored password of an existing user.
    QCOMPARE(BuildUserRecord(QString(), &stored, QStringLiteral("KU,"), QStringLiteral("DEU")),
        QStringLiteral("$pbkdf2-sha256$alt;KU,;DEU"));
    // A new user with an empty password gets an empty field and no language without a choice.
    QCOMPARE(BuildUserRecord(QString(), nullptr, QStringLiteral("KU,"), QString()), QStringLiteral(";KU,"));
    const QString typed = BuildUserRecord(QStringLiteral("neu"), &stored, QStringLiteral("KU,"), QString());
    const UserRecord r = UserRecord::Parse(typed);
    QVERIFY(IsHashedPassword(r.password));
    QVERIFY(CheckUserPassword(r.password, QStringLiteral("neu"), QString()));
    QCOMPARE(r.rights, QStringLiteral("KU,"));
}

void TestAdminLogic::deleteRefusal()
{
    MemIniStore s;
    s.WriteString(QStringLiteral("User"), QStringLiteral("Anna"), QStringLiteral("h;KU,KT"));
    s.WriteString(QStringLiteral("User"), QStringLiteral("bert"), QStringLiteral("h;KT"));
    s.WriteString(QStringLiteral("User"), QStringLiteral("carl"), QStringLiteral("h;KN"));
    // The logged-in user, in any letter case.
    QCOMPARE(UserDeleteRefusal(s, QStringLiteral("anna"), QStringLiteral("ANNA")), TUserDeleteRefusal::LoggedIn);
    // Logged in as "Anna " (the store finds the key without the trailing blank).
    QCOMPARE(UserDeleteRefusal(s, QStringLiteral("Anna"), QStringLiteral("Anna ")), TUserDeleteRefusal::LoggedIn);
    // Anna is the last one holding KU.
    QCOMPARE(UserDeleteRefusal(s, QStringLiteral("Anna"), QStringLiteral("bert")), TUserDeleteRefusal::LastUserAdmin);
    QCOMPARE(UserDeleteRefusal(s, QStringLiteral("carl"), QStringLiteral("bert")), TUserDeleteRefusal::None);
    s.WriteString(QStringLiteral("User"), QStringLiteral("carl"), QStringLiteral("h;KN,KU"));
    QCOMPARE(UserDeleteRefusal(s, QStringLiteral("Anna"), QStringLiteral("bert")), TUserDeleteRefusal::None);
}

void TestAdminLogic::searchFieldsAndMandatoryFields()
{
    const TSearchField f = TSearchField::Parse(QStringLiteral("1;GEBTAG;Geboren;1"));
    QVERIFY(f.configured && f.isDate);
    QCOMPARE(f.column, QStringLiteral("GEBTAG"));
    QCOMPARE(f.caption, QStringLiteral("Geboren"));
    QCOMPARE(f.Text(), QStringLiteral("1;GEBTAG;Geboren;1"));
    QCOMPARE(TSearchField::Parse(QString()).Text(), QStringLiteral("0;;;0"));

    QCOMPARE(BuildPinPflicht({ false, true, false, true, false, false, false, false }),
        QStringLiteral("Edit_Name;Edit_Ort"));
    QCOMPARE(
        BuildPinPflicht({ false, false, false, false, false, false, true, false }), QStringLiteral("Edit_Station"));
    QCOMPARE(BuildPinPflicht(QList<bool>(8, false)), QString());

    const QList<TPinColumn> columns { { QStringLiteral("PATID"), TPinColumn::Other },
        { QStringLiteral("NAME"), TPinColumn::Text }, { QStringLiteral("GEBTAG"), TPinColumn::Date } };
    QCOMPARE(SearchableColumnNames(columns), QStringList({ "NAME", "GEBTAG" }));
    QVERIFY(IsPinDateField(columns, QStringLiteral("GEBTAG")));
    QVERIFY(!IsPinDateField(columns, QStringLiteral("gebtag")));
    QVERIFY(!IsPinDateField(columns, QStringLiteral("NAME")));
}

void TestAdminLogic::helpTopics()
{
    const QStringList lines { QStringLiteral("; Hilfe"), QStringLiteral("3 = verwaltung.html"),
        QStringLiteral("7=https://hilfe.example/auswertung"), QStringLiteral("9=/opt/hilfe/tarife.pdf") };
    QCOMPARE(HelpTopic(lines, 3, QStringLiteral("/opt/quorpbx/")),
        QUrl::fromLocalFile(QStringLiteral("/opt/quorpbx/verwaltung.html")));
    QCOMPARE(HelpTopic(lines, 7, QString()), QUrl(QStringLiteral("https://hilfe.example/auswertung")));
    QCOMPARE(HelpTopic(lines, 9, QStringLiteral("/x/")), QUrl::fromLocalFile(QStringLiteral("/opt/hilfe/tarife.pdf")));
    QVERIFY(!HelpTopic(lines, 4, QString()).isValid());
    QVERIFY(!HelpTopic(lines, 0, QString()).isValid());
    QVERIFY(!HelpTopicFromFile(QStringLiteral("/nicht/da.hlp"), 3, QString()).isValid());
}

QTEST_GUILESS_MAIN(TestAdminLogic)
#include "tst_adminlogic.moc"
