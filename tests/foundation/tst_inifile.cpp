#include "MyIniFil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString dataFile(const QString &name)
{
    return qEnvironmentVariable("QUORPBX_SOURCE_DIR") + QStringLiteral("/tests/data/foundation/") + name;
}
} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString copyOfInput()
    {
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("in%1.ini").arg(++n));
        QFile::copy(dataFile("ini_input.ini"), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

private slots:
    void reads_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("case-insensitive, quotes stripped") << "allgemein"
                                                           << "NAME" << QStringLiteral("Müller");
        QTest::newRow("no escapes") << "Allgemein"
                                    << "Pfad"
                                    << "C:\\Daten\\x.cfg";
        QTest::newRow("empty value is not the default") << "Allgemein"
                                                        << "leer"
                                                        << "";
        QTest::newRow("blanks trimmed, inner kept") << "Allgemein"
                                                    << "blank"
                                                    << "a b";
        QTest::newRow("single quotes stripped") << "Allgemein"
                                                << "Quote"
                                                << "x";
        QTest::newRow("first key wins") << "TARIF1"
                                        << "name"
                                        << "Erster";
        // only the first section of a name is read
        QTest::newRow("second section unseen") << "Tarif1"
                                               << "Extra"
                                               << "DEF";
        QTest::newRow("lines before any section unseen") << ""
                                                         << "vor"
                                                         << "DEF";
        QTest::newRow("missing key") << "Allgemein"
                                     << "fehlt"
                                     << "DEF";
        QTest::newRow("missing section") << "Nix"
                                         << "Name"
                                         << "DEF";
    }
    void reads()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const TMyIniFile ini(dataFile("ini_input.ini"));
        QCOMPARE(ini.ReadString(section, key, "DEF"), value);
    }

    void quotes_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("value");
        QTest::newRow("pair") << "k=\"a b\""
                              << "a b";
        QTest::newRow("one pair only") << "k=\"\"a\"\""
                                       << "\"a\"";
        QTest::newRow("unmatched") << "k=\"a'"
                                   << "\"a'";
        QTest::newRow("single quote char") << "k=\""
                                           << "\"";
        QTest::newRow("second equals is value") << "k=a=b"
                                                << "a=b";
    }
    void quotes()
    {
        QFETCH(QString, line);
        QFETCH(QString, value);
        const QString path = m_dir.filePath("q.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[s]\r\n" + line.toLatin1() + "\r\n");
        f.close();
        QCOMPARE(TMyIniFile(path).ReadString("s", "k", "DEF"), value);
    }

    void writesMatchGolden()
    {
        const QString path = copyOfInput();
        TMyIniFile ini(path);
        QVERIFY(ini.WriteString("ALLGEMEIN", "name", "Schmidt")); // key keeps its spelling
        QVERIFY(ini.WriteString("Allgemein", "Neu", "1")); // after the last line of the section
        QVERIFY(ini.WriteString("Neu", "Key", QStringLiteral("€ 5"))); // new section at the end
        QVERIFY(ini.EraseSection("tarif1")); // every section of the name
        QVERIFY(ini.DeleteKey("allgemein", "LEER"));
        QVERIFY(ini.DeleteKey("allgemein", "fehlt"));
        QVERIFY(ini.EraseSection("fehlt"));
        const QByteArray golden = readAll(dataFile("ini_expected.ini"));
        const QByteArray written = readAll(path);
        QCOMPARE(written.size(), golden.size());
        QCOMPARE(written, golden);
        QCOMPARE(ini.ReadString("neu", "key", ""), QStringLiteral("€ 5"));
    }

    void firstWriteCreatesFile()
    {
        const QString old = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        TMyIniFile ini("neu.cfg"); // expanded against the working directory
        QDir::setCurrent(old);
        QCOMPARE(ini.FileName(), m_dir.filePath("neu.cfg"));
        QVERIFY(!QFile::exists(ini.FileName()));
        QStringList list { "keep" };
        ini.ReadSections(list);
        QVERIFY(list.isEmpty());
        QCOMPARE(ini.ReadString("a", "b", "d"), QStringLiteral("d"));
        QVERIFY(ini.EraseSection("a"));
        QVERIFY(!QFile::exists(ini.FileName()));
        QVERIFY(ini.WriteString("Modul", "Baud", "9600"));
        QCOMPARE(readAll(ini.FileName()), QByteArray("[Modul]\r\nBaud=9600\r\n"));

        TMyIniFile nowhere(m_dir.filePath("no/such/dir/x.ini"));
        QVERIFY(!nowhere.WriteString("a", "b", "c"));
    }

    void refusesLineInjection_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("value line break") << "s"
                                          << "k"
                                          << "1\r\n[Admin]\r\nMayClose=1";
        QTest::newRow("key line break") << "s"
                                        << "k\nx"
                                        << "1";
        QTest::newRow("key with equals") << "s"
                                         << "a=b"
                                         << "1";
        QTest::newRow("key as section") << "s"
                                        << "[x"
                                        << "1";
        QTest::newRow("section bracket") << "s]x"
                                         << "k"
                                         << "1";
    }
    void refusesLineInjection()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString path = copyOfInput();
        const QByteArray before = readAll(path);
        TMyIniFile ini(path);
        QVERIFY(!ini.WriteString(section, key, value));
        QCOMPARE(readAll(path), before);
    }

    void listsSectionsAndKeys()
    {
        const TMyIniFile ini(dataFile("ini_input.ini"));
        QStringList list;
        ini.ReadSections(list);
        QCOMPARE(list, (QStringList { "Allgemein", "Tarif1" }));
        ini.ReadSection("TARIF1", list);
        QCOMPARE(list, QStringList { "Name" });
        ini.ReadSection("allgemein", list);
        QCOMPARE(list, (QStringList { "Name", "Pfad", "leer", "Blank", "Quote" }));
    }

    void seesChangesByOthers()
    {
        const QString path = m_dir.filePath("shared.ini");
        TMyIniFile a(path), b(path);
        QVERIFY(a.WriteString("s", "k", "1"));
        QCOMPARE(b.ReadString("s", "k", ""), QStringLiteral("1"));
        QVERIFY(b.WriteString("s", "k", "22"));
        QCOMPARE(a.ReadString("s", "k", ""), QStringLiteral("22"));
        QVERIFY(a.WriteString("s", "k2", "x"));
        QCOMPARE(b.ReadString("S", "K2", ""), QStringLiteral("x"));
        QCOMPARE(b.ReadString("s", "k", ""), QStringLiteral("22"));
    }

    // What a read gives back right after a write is what the file gives back later.
    void readsBackAsTheFileHoldsIt()
    {
        const QString path = m_dir.filePath("cache.ini");
        TMyIniFile ini(path);
        QVERIFY(ini.WriteString("s", "k", QStringLiteral("Zone 5 \u20ac \u0141\u00f3d\u017a")));
        const QString cached = ini.ReadString("s", "k", "");
        QCOMPARE(TMyIniFile(path).ReadString("s", "k", ""), cached);
        QCOMPARE(cached, QStringLiteral("Zone 5 \u20ac ?\u00f3d?")); // cp1252 has the euro and the o acute only
        // Names with blanks around them are the names without.
        QVERIFY(ini.WriteString(" s ", " Blank", "1"));
        QVERIFY(ini.WriteString(" s ", " Blank", "2"));
        QVERIFY(ini.WriteString("s", "Blank", "3"));
        QCOMPARE(readAll(path).count("Blank="), 1);
        QCOMPARE(readAll(path).count("[s]"), 1);
        QCOMPARE(TMyIniFile(path).ReadString(" S", " blank ", ""), QStringLiteral("3"));
        QVERIFY(ini.DeleteKey("s", " blank"));
        QVERIFY(!readAll(path).contains("Blank"));
    }

    void longValueIsCut()
    {
        const QString path = m_dir.filePath("long.ini");
        TMyIniFile ini(path);
        QVERIFY(ini.WriteString("s", "k", QString(70000, 'x')));
        QCOMPARE(ini.ReadString("s", "k", "").size(), 65526);
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
