/*
 * Exercises the INI file class TMyIniFile against fixture files and temporary copies. It covers
 * reading with case-insensitive names, quote stripping and first-match rules, and writes that must
 * reproduce a golden file byte for byte. It also checks that names and values that would change
 * the line structure are refused, and that changes show up across instances and across processes.
 * Writes go through file save ops, and CountingOps swaps in a counter so tests can check how many
 * syncs a batch of writes costs. Most writing tests share one temporary directory, so copyOfInput
 * hands out a fresh numbered copy of the input fixture on each call.
 */
#include "MyIniFil.h"
#include "SmallDisk.h"
#include "UFileSave.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Gives an empty array when the file cannot be opened, so a file that was never created compares
// equal to an empty byte array.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fixture paths hang off the QUORPBX_SOURCE_DIR environment variable; if it is unset the prefix is
// empty and the path starts at the file system root.
QString dataFile(const QString &name)
{
    return qEnvironmentVariable("QUORPBX_SOURCE_DIR") + QStringLiteral("/tests/data/foundation/") + name;
}

// A failing QVERIFY or QCOMPARE here returns only from this helper, not from the calling test,
// which carries on after a failed write.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Counts the syncs of every save while it is installed.
class CountingOps : public TFileSaveOps
{
public:
    // Installs itself as the process-wide save ops on construction and removes them on
    // destruction, so the count covers just the saves made while the object is in scope.
    CountingOps() { SetFileSaveOps(this); }
    ~CountingOps() override { SetFileSaveOps(nullptr); }
    // Counts and then passes the call to the base implementation, so files are still synced as
    // usual.
    int Sync(int fd) override
    {
        ++syncs;
        return TFileSaveOps::Sync(fd);
    }
    int syncs = 0;
};

// Builds n pairs named from Key0 upward whose values carry the index; for n = 3 and "v" that is
// Key0=v0, Key1=v1, Key2=v2.
IniValues manyKeys(int n, const QString &value)
{
    IniValues v;
    for (int i = 0; i < n; ++i)
        v.append({ QStringLiteral("Key%1").arg(i), value + QString::number(i) });
    return v;
}
} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT
private:
    // Scratch directory for the files the tests write; it is removed together with the test
    // object.
    QTemporaryDir m_dir;
    QString copyOfInput()
    {
        // Static counter: the first call yields in1.ini, the next in2.ini, so no test sees another
        // test's edits.
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("in%1.ini").arg(++n));
        QFile::copy(dataFile("ini_input.ini"), path);
        // QFile::copy carries over the fixture's permissions; owner read and write are set so that
        // writes to the copy can succeed.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

private slots:
    void reads_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Section names match case-insensitively, and surrounding double quotes are removed from
        // the value.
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
        // "TARIF1" matches the first Tarif1 section, and within it the first Name line wins over a
        // later one.
        QTest::newRow("first key wins") << "TARIF1"
                                        << "name"
                                        << "Erster";
        // only the first section of a name is read
        QTest::newRow("second section unseen") << "Tarif1"
                                               << "Extra"
                                               << "DEF";
        // Lines above the first header cannot be reached, even with an empty section name.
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
    // Reads the fixture in place with a fresh object per row; "DEF" is the default, so it is the
    // expected value exactly when nothing is found.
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
        // Quotes are stripped only when the value both starts and ends with a double quote, and
        // only one outer pair; a lone quote character cannot form a pair, so it stays.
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
        // Every row reuses q.ini; Truncate clears the previous row's content before a one-section
        // file with CRLF endings is written.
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
        // Deleting a key or erasing a section that is not there still reports success.
        QVERIFY(ini.DeleteKey("allgemein", "fehlt"));
        QVERIFY(ini.EraseSection("fehlt"));
        const QByteArray golden = readAll(dataFile("ini_expected.ini"));
        const QByteArray written = readAll(path);
        QCOMPARE(written.size(), golden.size());
        QCOMPARE(written, golden);
        // The new value is read back through the same object after the file was rewritten, with
        // both names in another case.
        QCOMPARE(ini.ReadString("neu", "key", ""), QStringLiteral("€ 5"));
    }

    void firstWriteCreatesFile()
    {
        // The relative name is resolved against the working directory at construction; the
        // directory is restored right after so that later tests are unaffected.
        const QString old = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        TMyIniFile ini("neu.cfg"); // expanded against the working directory
        QDir::setCurrent(old);
        QCOMPARE(ini.FileName(), m_dir.filePath("neu.cfg"));
        // Constructing the object does not create the file.
        QVERIFY(!QFile::exists(ini.FileName()));
        QStringList list { "keep" };
        // ReadSections clears the list it is given, so "keep" must be gone when the file does not
        // exist.
        ini.ReadSections(list);
        QVERIFY(list.isEmpty());
        QCOMPARE(ini.ReadString("a", "b", "d"), QStringLiteral("d"));
        // Erasing in a missing file succeeds without creating it; only the first WriteString
        // creates the file, with a header and one CRLF-terminated line.
        QVERIFY(ini.EraseSection("a"));
        QVERIFY(!QFile::exists(ini.FileName()));
        QVERIFY(ini.WriteString("Modul", "Baud", "9600"));
        QCOMPARE(readAll(ini.FileName()), QByteArray("[Modul]\r\nBaud=9600\r\n"));

        // A parent directory that does not exist makes the write fail instead of being created.
        TMyIniFile nowhere(m_dir.filePath("no/such/dir/x.ini"));
        QVERIFY(!nowhere.WriteString("a", "b", "c"));
    }

    void refusesLineInjection_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Each row carries a line break, an equals sign in a key, or a bracket that could start or
        // end a section header; WriteString must refuse all of them.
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
        // A refused write leaves the file byte-identical, not partly rewritten.
        QCOMPARE(readAll(path), before);
    }

    void listsSectionsAndKeys()
    {
        const TMyIniFile ini(dataFile("ini_input.ini"));
        QStringList list;
        ini.ReadSections(list);
        // The file holds two Tarif1 sections, yet each name is listed once.
        QCOMPARE(list, (QStringList { "Allgemein", "Tarif1" }));
        // ReadSection replaces the list contents, finds the section case-insensitively and gives
        // its keys in file order and file spelling.
        ini.ReadSection("TARIF1", list);
        QCOMPARE(list, QStringList { "Name" });
        ini.ReadSection("allgemein", list);
        QCOMPARE(list, (QStringList { "Name", "Pfad", "leer", "Blank", "Quote" }));
    }

    void seesChangesByOthers()
    {
        const QString path = m_dir.filePath("shared.ini");
        // Two objects on one path: each read must see what the other wrote, so neither may answer
        // from data older than the file.
        TMyIniFile a(path), b(path);
        QVERIFY(a.WriteString("s", "k", "1"));
        QCOMPARE(b.ReadString("s", "k", ""), QStringLiteral("1"));
        QVERIFY(b.WriteString("s", "k", "22"));
        QCOMPARE(a.ReadString("s", "k", ""), QStringLiteral("22"));
        QVERIFY(a.WriteString("s", "k2", "x"));
        // Adding k2 through a must not lose the 22 that b wrote earlier.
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
        // A fresh object reads the file, and the value ini returned from its own write must equal
        // it.
        QCOMPARE(TMyIniFile(path).ReadString("s", "k", ""), cached);
        QCOMPARE(cached, QStringLiteral("Zone 5 \u20ac ?\u00f3d?")); // cp1252 has the euro and the o acute only
        // Names with blanks around them are the names without.
        QVERIFY(ini.WriteString(" s ", " Blank", "1"));
        QVERIFY(ini.WriteString(" s ", " Blank", "2"));
        QVERIFY(ini.WriteString("s", "Blank", "3"));
        // Three writes under names that are equal once trimmed update one key line under one
        // header, ending with 3.
        QCOMPARE(readAll(path).count("Blank="), 1);
        QCOMPARE(readAll(path).count("[s]"), 1);
        QCOMPARE(TMyIniFile(path).ReadString(" S", " blank ", ""), QStringLiteral("3"));
        QVERIFY(ini.DeleteKey("s", " blank"));
        QVERIFY(!readAll(path).contains("Blank"));
    }

    // A save of many keys reads the file once and writes and syncs it once.
    void manyKeysAreOneSave()
    {
        const QString path = m_dir.filePath("module.cfg");
        // Key5 already sits in Modul, and a blank line separates Modul from Ende; both decide
        // where the new keys land.
        writeFile(path, "[Alt]\r\nA=1\r\n[Modul]\r\nKey5=alt\r\n\r\n[Ende]\r\nE=1\r\n");
        TMyIniFile ini(path);
        CountingOps ops;
        // The section name matches case-insensitively; all 300 keys reach the disk with a single
        // sync.
        QVERIFY(ini.WriteStrings("MODUL", manyKeys(300, "v")));
        QCOMPARE(ops.syncs, 1);
        // SaveAll groups every edit made inside the lambda into one save; the lambda returns
        // whether all of its steps succeeded.
        QVERIFY(ini.SaveAll([&] {
            return ini.EraseSection("alt") && ini.WriteString("Neu", "N", "1") && ini.DeleteKey("modul", "key7")
                && ini.ReadString("neu", "n", "") == "1"; // reads see the save under way
        }));
        QCOMPARE(ops.syncs, 2);
        const TMyIniFile other(path);
        QStringList keys;
        other.ReadSection("Modul", keys);
        // 300 keys written, then key7 deleted, leaves 299.
        QCOMPARE(keys.size(), 299);
        QCOMPARE(keys.first(), QStringLiteral("Key5")); // an existing key keeps its place and spelling
        QCOMPARE(other.ReadString("modul", "key299", ""), QStringLiteral("v299"));
        QCOMPARE(other.ReadString("modul", "key5", ""), QStringLiteral("v5"));
        // The Alt section was erased inside the batch, so its key gives the default.
        QCOMPARE(other.ReadString("Alt", "A", "gone"), QStringLiteral("gone"));
        // New keys go before the blank line that ends the section.
        QVERIFY(readAll(path).contains("Key299=v299\r\n\r\n[Ende]"));

        // A refused write makes the whole save nothing.
        const QByteArray before = readAll(path);
        // The second write has a line break in its value, is refused, and makes SaveAll return
        // false.
        QVERIFY(!ini.SaveAll([&] { return ini.WriteString("Neu", "N", "2") && ini.WriteString("Neu", "x", "a\nb"); }));
        QCOMPARE(readAll(path), before);
        // The refused batch was not synced, so the count stays at 2.
        QCOMPARE(ops.syncs, 2);
        // Reads after the refused batch still see 1, not the 2 written inside it.
        QCOMPARE(ini.ReadString("Neu", "N", ""), QStringLiteral("1"));
    }

    // A save of many keys that the disk cannot take leaves the file as it was, not half saved.
    void manyKeysOnFullDiskAllOrNothing()
    {
        // A small mounted file system that a large save cannot fit on; without root the test is
        // skipped.
        SmallDisk disk(32);
        if (!disk.mounted())
            QSKIP("needs root to mount a small file system");
        const QString path = disk.path("module.cfg");
        TMyIniFile ini(path);
        QVERIFY(ini.WriteString("Modul", "Baud", "9600"));
        const QByteArray before = readAll(path);
        // 300 values of 200 characters each do not fit, so the write fails and LastError carries a
        // message.
        QVERIFY(!ini.WriteStrings("Modul", manyKeys(300, QString(200, 'x'))));
        QVERIFY(!ini.LastError().isEmpty());
        QCOMPARE(readAll(path), before);
        // A fresh object finds none of the new keys, so nothing was half written.
        QCOMPARE(TMyIniFile(path).ReadString("Modul", "Key0", "none"), QStringLiteral("none"));
    }

    // Two programs writing keys into one file at once: every key reported written is there.
    void twoProgramsWriteOneFile()
    {
        // The helper program must be built next to this test binary.
        const QString helper = QCoreApplication::applicationDirPath() + "/quorpbx-test-iniwriter";
        QVERIFY(QFileInfo::exists(helper));
        const QString path = m_dir.filePath("shared.cfg");
        const QString go = m_dir.filePath("go");
        QProcess a, b;
        const QList<QProcess *> procs { &a, &b };
        const QStringList tags { "A", "B" };
        for (int i = 0; i < 2; ++i) {
            procs[i]->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Each helper gets the file, its tag, 150 keys to write and the path of the go file.
            procs[i]->start(helper, { "file", path, tags[i], "150", go });
        }
        for (QProcess *p : procs)
            QVERIFY(p->waitForStarted());
        // The go file is created only after both helpers have started and a short pause has
        // passed.
        QThread::msleep(100);
        QFile(go).open(QIODevice::WriteOnly);
        for (QProcess *p : procs) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
        }
        QStringList keys;
        TMyIniFile(path).ReadSection("S", keys);
        // 2 × 150 = 300, so every key both helpers reported is there, under a single S header.
        QCOMPARE(keys.size(), 300);
        QCOMPARE(readAll(path).count("[S]"), 1);
    }

    // A file an editor saved as UTF-8 behind a byte-order mark stays so when a key is written.
    void utf8FileKeepsItsEncoding()
    {
        const QString path = m_dir.filePath("utf8.ini");
        // UTF-8 bytes behind a byte-order mark, as an editor may save them.
        writeFile(path, QByteArray("\xEF\xBB\xBF") + QStringLiteral("[Patient]\r\nName=Łukasz Dvořák\r\n").toUtf8());
        // Lower-case "patient" finds the Patient section; the new line is encoded as UTF-8 after
        // the existing lines, and the mark stays at the start.
        QVERIFY(TMyIniFile(path).WriteString("patient", "Ort", QStringLiteral("Kraków ✓")));
        QCOMPARE(readAll(path),
            QByteArray("\xEF\xBB\xBF") + QStringLiteral("[Patient]\r\nName=Łukasz Dvořák\r\nOrt=Kraków ✓\r\n").toUtf8());
        QCOMPARE(TMyIniFile(path).ReadString("Patient", "Name", ""), QStringLiteral("Łukasz Dvořák"));
    }

    void longValueIsCut()
    {
        const QString path = m_dir.filePath("long.ini");
        TMyIniFile ini(path);
        // The write accepts 70000 characters, but a read gives back only 65526 of them.
        QVERIFY(ini.WriteString("s", "k", QString(70000, 'x')));
        QCOMPARE(ini.ReadString("s", "k", "").size(), 65526);
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
