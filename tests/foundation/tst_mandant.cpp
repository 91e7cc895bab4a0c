/*
 * Tests user-rights parsing, password scrambling and hashing, reading of the password key file,
 * and the log-in path against an in-memory settings store. The slots share only the working
 * directory. initTestCase moves the process into a temporary directory with a Log subfolder, so
 * the daily log written by the log-in code lands there. init deletes today's log before every
 * slot, so dailyLog sees only what the current slot wrote, and cleanupTestCase restores the old
 * directory. Each data-driven slot has a _data method that adds columns and rows, and QtTest runs
 * the slot once per row.
 */
#include "MemIniStore.h"
#include "UMandant.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestMandant : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    // Directory in force before initTestCase. It is restored in cleanupTestCase so that nothing
    // runs on inside the temporary directory, which is removed together with m_work.
    QString m_oldCwd;

    // Reads today's log under the relative Log/ path, so it depends on the working directory set
    // in initTestCase. A file that cannot be opened, as when nothing was logged yet, gives an
    // empty array.
    QByteArray dailyLog() const
    {
        QFile f(QStringLiteral("Log/quorPBX%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        m_oldCwd = QDir::currentPath();
        // A failed QVERIFY in initTestCase stops every slot, since no log would land where
        // dailyLog looks.
        QVERIFY(QDir::setCurrent(m_work.path()));
        // Created once here; every slot reads the daily log from this folder under the temporary
        // directory.
        QVERIFY(QDir().mkdir(QStringLiteral("Log")));
    }
    void cleanupTestCase() { QDir::setCurrent(m_oldCwd); }
    // Runs before every slot and every data row, so the counts of failed log-ins start from an
    // empty log. QFile::remove on a missing file only returns false.
    void init()
    {
        QFile::remove(
            QStringLiteral("Log/quorPBX%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    }

    // HasRight must match a whole comma-separated entry; HasRightPrefix only needs an entry that
    // starts with the code. For ",SE,S2," the code "S" is no entry of its own but begins both
    // entries.
    void rights_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("has");
        QTest::addColumn<bool>("hasPrefix");
        QTest::newRow("whole code") << ",KT,KX,"
                                    << "KX" << true << true;
        // A single letter is not a code of its own, but opens the settings page as a prefix.
        QTest::newRow("letter only") << ",KT,KX,"
                                     << "K" << false << true;
        QTest::newRow("not granted") << ",KT,KX,"
                                     << "WS" << false << false;
        // The code must start an entry: "T" inside "KT" is not a tariff right.
        QTest::newRow("inside entry") << ",KT,"
                                      << "T" << false << false;
        QTest::newRow("statistics") << ",SE,S2,"
                                    << "S" << false << true;
    }
    // Both lookups run on the same row, so each row pins the exact-match answer and the prefix
    // answer side by side.
    void rights()
    {
        QFETCH(QString, rights);
        QFETCH(QString, code);
        QFETCH(bool, has);
        QFETCH(bool, hasPrefix);
        QCOMPARE(HasRight(rights, code), has);
        QCOMPARE(HasRightPrefix(rights, code), hasPrefix);
    }

    // TariffRights collects the text after "T" of every T entry as a comma list, and
    // StatisticRights does the same for S entries; "-1" stands for none. For ",KT,T1,T3," this
    // gives "1,3", while KT is skipped because it does not start with T.
    void rightsByKind_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("tariffs");
        QTest::addColumn<QString>("statistics");
        QTest::newRow("tariffs") << ",KT,T1,T3,"
                                 << "1,3"
                                 << "-1";
        QTest::newRow("none") << ",KT,"
                              << "-1"
                              << "-1";
        // "SE" counts as a statistics entry and gives "E".
        QTest::newRow("statistics") << ",SE,S2,"
                                    << "-1"
                                    << "E,2";
        // K entries are ignored by both lists; the T entries give "1,3" and S2 gives "2".
        QTest::newRow("editor order") << ",KT,KX,T1,T3,S2,"
                                      << "1,3"
                                      << "2";
        // Tariff entries end up in SQL lists: anything but a whole number is dropped.
        // " 4" is written back as the number 4, so it is as safe as "4".
        QTest::newRow("non-numeric tariffs") << ",T1,Tx,T2) or 1=1--,T,T 4,T-2,"
                                             << "1,4,-2"
                                             << "-1";
        // When every entry is dropped, the result is the same "-1" as for a record with no tariff
        // entries at all.
        QTest::newRow("only bad tariffs") << ",Tx,"
                                          << "-1"
                                          << "-1";
    }
    void rightsByKind()
    {
        QFETCH(QString, rights);
        QFETCH(QString, tariffs);
        QFETCH(QString, statistics);
        QCOMPARE(TariffRights(rights), tariffs);
        QCOMPARE(StatisticRights(rights), statistics);
    }

    // A record is "password;rights;language". The language falls back to "DEU" when the third
    // field is missing or empty, and the rights keep their stored text without the leading comma
    // that log-in adds.
    void userRecord()
    {
        UserRecord r = UserRecord::Parse(QStringLiteral("ABCD;KT,KX,T1,"));
        QCOMPARE(r.password, QStringLiteral("ABCD"));
        QCOMPARE(r.rights, QStringLiteral("KT,KX,T1,"));
        QCOMPARE(r.language, QStringLiteral("DEU"));
        r = UserRecord::Parse(QStringLiteral("ABCD;KT;ENG"));
        QCOMPARE(r.language, QStringLiteral("ENG"));
        QCOMPARE(UserRecord::Parse(QStringLiteral("ABCD;KT;")).language, QStringLiteral("DEU"));
        // r holds the second parse here, so Text() must give back "ABCD;KT;ENG" unchanged.
        QCOMPARE(r.Text(), QStringLiteral("ABCD;KT;ENG"));
    }

    // The output has two hex digits per input character: "geheim" gives 12 digits and "abc" gives
    // 6. "Paßwort€" gives 16, because ß and € are one cp1252 byte each.
    void scramble_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        // Values from an independent implementation of the generator over cp1252 bytes.
        QTest::newRow("default key") << "quorPBX#10"
                                     << "geheim"
                                     << "AAD06E4C512D";
        QTest::newRow("cp1252 characters")
            << QString::fromUtf8("Schlüssel!") << QString::fromUtf8("Paßwort€") << "A90DB5AA0A82C912";
        QTest::newRow("empty key") << ""
                                   << "abc"
                                   << "616ABF";
    }
    void scramble()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, hex);
        QCOMPARE(ScrambleText(key, text), hex);
        QCOMPARE(ScrambleText(key, text), hex); // no state carried between calls
        // Adding one character to the key must change the result, so the key takes part in the
        // output.
        QVERIFY(ScrambleText(key + QLatin1Char('x'), text) != hex);
    }

    // Known-answer checks: the arguments are password, salt, iteration count and output length in
    // bytes. Lengths of 64 and 32 give 128 and 64 hex characters.
    void pbkdf2Vectors()
    {
        QCOMPARE(Pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
            QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
        QCOMPARE(Pbkdf2Sha256("password", "salt", 4096, 32).toHex(),
            QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"));
    }

    // Two calls on the same password differ, so each hash carries its own salt. The stored form
    // may contain neither ';' nor ',', because the user record is split on ';' and the rights on
    // ','.
    void protectedPassword()
    {
        const QString a = ProtectPassword(QStringLiteral("geheim"));
        const QString b = ProtectPassword(QStringLiteral("geheim"));
        QVERIFY(IsHashedPassword(a));
        QVERIFY(a != b); // salted
        QVERIFY(!a.contains(QLatin1Char(';')) && !a.contains(QLatin1Char(',')));
        // The empty third argument is the scramble key; a hashed record must verify without it.
        QVERIFY(CheckUserPassword(a, QStringLiteral("geheim"), QString()));
        QVERIFY(!CheckUserPassword(a, QStringLiteral("geheim!"), QString()));
        // An empty input never matches a hashed record.
        QVERIFY(!CheckUserPassword(a, QString(), QString()));
        // A damaged hash record never matches.
        QVERIFY(!CheckUserPassword(
            QLatin1String(PasswordHashMarker) + QStringLiteral("x$$"), QStringLiteral("geheim"), QString()));
    }

    // A record without the hash marker holds ScrambleText(key, password) as hex; this is the
    // "default key" row of scramble_data. It only matches when the check uses the same key.
    void oldPassword()
    {
        const QString key = QStringLiteral("quorPBX#10");
        QVERIFY(CheckUserPassword(QStringLiteral("AAD06E4C512D"), QStringLiteral("geheim"), key));
        QVERIFY(!CheckUserPassword(QStringLiteral("AAD06E4C512D"), QStringLiteral("geheim"), QStringLiteral("other")));
        // An empty stored password can never log in, not even with an empty input.
        QVERIFY(!CheckUserPassword(QString(), QString(), key));
        QVERIFY(!CheckUserPassword(QString(), QStringLiteral("x"), key));
    }

    // A successful log-in on a scrambled record rewrites it with a hashed password and keeps the
    // rights and language fields. It also sets the global UserName and UserRights.
    void loginUpgradesOldRecord()
    {
        const QString key = QStringLiteral("quorPBX#10");
        MemIniStore s;
        s.WriteString(QStringLiteral("User"), QStringLiteral("anna"), QStringLiteral("AAD06E4C512D;KT,KX,T1,;ENG"));
        TUserLogin login(s, key);
        QString lang;
        QVERIFY(login.LogIn(QStringLiteral("anna"), QStringLiteral("geheim"), &lang));
        QCOMPARE(lang, QStringLiteral("ENG"));
        QCOMPARE(UserName, QStringLiteral("anna"));
        // UserRights is the stored rights field wrapped in commas: "KT,KX,T1," becomes
        // ",KT,KX,T1,,", the comma-wrapped form that the HasRight rows use.
        QCOMPARE(UserRights, QStringLiteral(",KT,KX,T1,,"));
        const QString stored = s.ReadString(QStringLiteral("User"), QStringLiteral("anna"), QString());
        const QStringList f = stored.split(QLatin1Char(';'));
        QCOMPARE(f.size(), 3);
        QVERIFY(IsHashedPassword(f.at(0)));
        QCOMPARE(f.at(1), QStringLiteral("KT,KX,T1,"));
        QCOMPARE(f.at(2), QStringLiteral("ENG"));
        // The upgraded record works with any key: the hash does not depend on it.
        TUserLogin other(s, QStringLiteral("somethingelse"));
        QVERIFY(other.Check(QStringLiteral("anna"), QStringLiteral("geheim")));
        // A successful log-in writes nothing with the user's name to the daily log.
        QVERIFY(!dailyLog().contains("anna"));
    }

    // Three failures: two for "bert" (wrong and empty password) and one for an unknown name. Each
    // is logged once, with the name but never the password.
    void failedLoginIsLoggedWithoutPassword()
    {
        MemIniStore s;
        s.WriteString(QStringLiteral("User"), QStringLiteral("bert"),
            ProtectPassword(QStringLiteral("richtig")) + QStringLiteral(";KU"));
        TUserLogin login(s, QString::fromLatin1(DefaultPasswordKey));
        UserName.clear();
        QVERIFY(!login.LogIn(QStringLiteral("bert"), QStringLiteral("falsch123")));
        QVERIFY(!login.LogIn(QStringLiteral("nobody"), QStringLiteral("falsch123")));
        QVERIFY(!login.LogIn(QStringLiteral("bert"), QString()));
        QVERIFY(UserName.isEmpty());
        const QByteArray log = dailyLog();
        // Counted as the exact line with CR LF, so the line ending is part of the required format.
        QCOMPARE(log.count("Anmeldung fehlgeschlagen. Name: bert\r\n"), 2);
        QCOMPARE(log.count("Anmeldung fehlgeschlagen. Name: nobody\r\n"), 1);
        QVERIFY(!log.contains("falsch123"));
        // Without a multiline option, ^ anchors at the start of the log, so the first entry must
        // begin with a "dd.MM.yyyy hh:mm:ss" stamp.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d Anmeldung"))
                    .match(QString::fromLatin1(log))
                    .hasMatch());
        // Same for a record whose stored password is empty.
        s.WriteString(QStringLiteral("User"), QStringLiteral("leer"), QStringLiteral(";KU"));
        // A record whose password field is empty refuses any input, even a non-empty one.
        QVERIFY(!login.Check(QStringLiteral("leer"), QStringLiteral("x")));
    }

    // A failed log-in takes as long for a name that does not exist as for one that does, so
    // that timing it finds no names.
    void failedLoginTakesAsLongForAnyName()
    {
        // The four names cover a hashed record, an unknown name, an old scrambled record and an
        // empty name; each must take about as long as the hashed check.
        MemIniStore s;
        s.WriteString(QStringLiteral("User"), QStringLiteral("bert"),
            ProtectPassword(QStringLiteral("richtig")) + QStringLiteral(";KU"));
        s.WriteString(QStringLiteral("User"), QStringLiteral("alt"), QStringLiteral("AAD06E4C512D;KU"));
        TUserLogin login(s, QString::fromLatin1(DefaultPasswordKey));
        // The shortest of several tries, the names taken in turn: what other work on the machine
        // adds to one try (and a busy spell to several in a row) is no part of the log-in's own time.
        const QStringList names { QStringLiteral("bert"), QStringLiteral("nobody"), QStringLiteral("alt"), QString() };
        // -1 marks a name with no measurement yet; the first round replaces it with its time.
        QList<qint64> shortest(names.size(), -1);
        // Eight rounds with the names interleaved, so a slow spell on the machine does not hit
        // only one name.
        for (int round = 0; round < 8; ++round) {
            for (qsizetype i = 0; i < names.size(); ++i) {
                QElapsedTimer t;
                t.start();
                QVERIFY(!login.Check(names.at(i), QStringLiteral("falsch123")));
                const qint64 ns = t.nsecsElapsed();
                shortest[i] = shortest.at(i) < 0 ? ns : qMin(shortest.at(i), ns);
            }
        }
        // The existing hashed record is the reference time.
        const qint64 known = shortest.at(0);
        // Every other name's shortest time must be more than half of the reference. For example,
        // with 40 ms for "bert", "nobody" must take over 20 ms.
        for (qsizetype i = 1; i < names.size(); ++i)
            QVERIFY2(shortest.at(i) * 2 > known,
                qPrintable(QStringLiteral("%1: %2 ns against %3 ns").arg(names.at(i)).arg(shortest.at(i)).arg(known)));
    }

    // The key is the first line of the file, without its line end. The bytes are read as cp1252
    // unless a UTF-8 byte-order mark comes first, and later lines are ignored.
    void passwordKeyFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::newRow("cp1252") << QByteArray("Geheim\xe4"
                                              "1234\r\n")
                                << QString::fromUtf8("Geheimä1234");
        // Byte 0x80 is the euro sign in cp1252.
        QTest::newRow("euro") << QByteArray("Kasse\x80"
                                            "2024\r\nrest\r\n")
                              << QString::fromUtf8("Kasse€2024");
        // An editor's UTF-8 with a byte-order mark: the mark is not part of the key.
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBFKasse\xE2\x82\xAC"
                                                       "2024\n")
                                         << QString::fromUtf8("Kasse€2024");
        // A file without a line end gives its whole content as the key.
        QTest::newRow("no line end") << QByteArray("quorPBX#10") << QStringLiteral("quorPBX#10");
    }
    void passwordKeyFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QTemporaryDir dir;
        const QString pd = dir.path() + QLatin1Char('/');
        // pd ends in '/' because ReadPasswordKey is given a directory prefix. While the file is
        // missing, DefaultPasswordKey comes back.
        QCOMPARE(ReadPasswordKey(pd), QString::fromLatin1(DefaultPasswordKey));
        QFile f(pd + QLatin1String(PasswordKeyFileName));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QCOMPARE(ReadPasswordKey(pd), key);
        // A record scrambled with the key logs in.
        MemIniStore s;
        s.WriteString(QStringLiteral("User"), QStringLiteral("anna"),
            ScrambleText(key, QStringLiteral("geheim")) + QStringLiteral(";KU"));
        // The key read from the file must equal the data row's key character for character;
        // otherwise the scrambled hex would differ and the check would fail.
        QVERIFY(TUserLogin(s, ReadPasswordKey(pd)).Check(QStringLiteral("anna"), QStringLiteral("geheim")));
    }
};

QTEST_GUILESS_MAIN(TestMandant)
#include "tst_mandant.moc"
