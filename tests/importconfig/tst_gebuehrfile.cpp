#include "GebuehrFixtures.h"
#include "MyIniFil.h"
#include "UGebuehr.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString Golden(const QString &name)
{
    // The variable must name the source tree; the path is joined as plain text.
    return qEnvironmentVariable("QUORPBX_SOURCE_DIR") + QStringLiteral("/tests/data/importconfig/") + name;
}

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    // A file that is missing or cannot be opened gives an empty array, which the golden test
    // rejects.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A module with text outside ASCII, so the file shows its cp1252 bytes.
TGebSatzDefault GoldenSettings()
{
    TGebSatzDefault s = FixedModeSettings();
    s.Dir[3].DirString = QStringLiteral("Intern ü");
    // The euro sign is byte 128 in cp1252, which is why it reads back as <128>.
    s.Prefix = QStringLiteral("\x02;\u20AC");
    s.MultiPBX[2] = { 5, QStringLiteral("3,Süd") };
    return s;
}

} // namespace

class TestGebuehrFile : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        MultiPbxOn = true;
        NstToIp = false;
    }

    // The whole module as the configurator writes it: base settings, the enabled outgoing
    // and internal layouts (fixed and separator form), the other two erased.
    void writesGoldenCfg()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("module.cfg"));
        TMyIniFile file(path);
        // A layout left from an earlier save must go.
        QVERIFY(file.WriteString(QStringLiteral("Gebuehr2"), QStringLiteral("GebASubPos"), QStringLiteral("1,4")));

        TGebSatzDefault s = GoldenSettings();
        QVERIFY(s.SaveToFile(path));
        TSetGS layouts[4] = { SampleLayout(), SampleLayout(), SampleLayout(), SampleLayout() };
        // Directions 2 and 4 pass true and have their sections erased; direction 3 uses separator
        // form.
        for (int d = 1; d <= 4; ++d) {
            layouts[d - 1].DirectionNumber = d;
            layouts[d - 1].Module = QStringLiteral("9"); // not part of a file's section names
            layouts[d - 1].Separated = d == 3;
            QVERIFY(layouts[d - 1].SaveToFile(path, d == 2 || d == 4));
        }

        const QByteArray golden = FileBytes(Golden(QStringLiteral("module.cfg")));
        const QByteArray written = FileBytes(path);
        // The golden bytes were read before this write, so a run that updates the file still
        // compares against the previous content.
        if (qEnvironmentVariableIsSet("QUORPBX_UPDATE_GOLDEN")) {
            QFile out(Golden(QStringLiteral("module.cfg")));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(written);
        }
        QVERIFY(!golden.isEmpty());
        // Size and line count are compared first so that a mismatch shows a short message before
        // the full byte comparison.
        QCOMPARE(written.size(), golden.size());
        QCOMPARE(written.count('\n'), golden.count('\n'));
        QCOMPARE(written, golden);
    }

    void readsGoldenCfg()
    {
        // Set opposite to the stored values, so the checks after loading prove the loader set
        // both.
        MultiPbxOn = false;
        NstToIp = true;
        TGebSatzDefault s;
        s.Clear();
        s.LoadFromFile(Golden(QStringLiteral("module.cfg")));
        QVERIFY(MultiPbxOn);
        QVERIFY(!NstToIp);
        const TGebSatzDefault expected = GoldenSettings();
        QCOMPARE(s.Dir[3].DirString, expected.Dir[3].DirString);
        // Two one-character prefixes, each kept as a control name with a trailing ';'.
        QCOMPARE(s.Prefix, QStringLiteral("<STX>;<128>;"));
        QCOMPARE(s.PrefixCount, 2);
        QCOMPARE(s.PrefixLen, 1);
        QCOMPARE(s.COMCfg, expected.COMCfg);
        QCOMPARE(s.MultiPBX[2].MPBXZeichen, QStringLiteral("3,Süd"));
        QCOMPARE(s.MultiPBX[2].MPBXTarif, 5);
        QVERIFY(s.ACKSend && s.isNstAuto && s.ReadAll);

        TSetGS layouts[4];
        for (int d = 1; d <= 4; ++d) {
            layouts[d - 1].DirectionNumber = d;
            layouts[d - 1].Module = QStringLiteral("1");
            layouts[d - 1].LoadFromFile(Golden(QStringLiteral("module.cfg")));
        }
        // Read with module 1 although written with module 9; a file's sections do not depend on
        // the module.
        QCOMPARE(layouts[0].BSub.Pos, 45);
        QCOMPARE(layouts[0].BSub.Len, 20);
        QCOMPARE(layouts[0].EndeZeit.Pos, -1);
        QCOMPARE(layouts[0].AmtAnlStr, QStringLiteral("0;00"));
        QCOMPARE(layouts[0].TimeMode, 2);
        // An erased section gives -1 positions.
        QCOMPARE(layouts[1].ASub.Pos, -1); // erased
        QCOMPARE(layouts[1].TimeMode, 1);
        // In separator form the position is a field number and lengths stay 0.
        QCOMPARE(layouts[2].EndeZeit.Pos, 3); // separator form
        QCOMPARE(layouts[2].BSub.Len, 0);
    }

    void lanAddressDefaultsToLocalHostInFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lan.cfg"));
        TMyIniFile file(path);
        QVERIFY(file.WriteString(QStringLiteral("Default"), QStringLiteral("Schnittstelle"), QStringLiteral("3")));
        QVERIFY(file.WriteString(QStringLiteral("LAN"), QStringLiteral("LANPort"), QStringLiteral("2300")));
        TGebSatzDefault s;
        s.LoadFromFile(path);
        // For the same missing LAN address the database reader gives an empty string.
        QCOMPARE(s.LANIP, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.LANPort, 2300);
    }

    void missingFileGivesReadersDefaultsAndUnwritableFileFails()
    {
        TGebSatzDefault s;
        s.Clear();
        // A missing file gives the same prefix count and ReadAll defaults as an empty table does.
        s.LoadFromFile(QStringLiteral("/nonexistent/folder/x.cfg"));
        QCOMPARE(s.PrefixCount, 1);
        QVERIFY(!s.ReadAll);
        QVERIFY(!s.SaveToFile(QStringLiteral("/nonexistent/folder/x.cfg")));
        TSetGS g = SampleLayout();
        g.DirectionNumber = 1;
        QVERIFY(!g.SaveToFile(QStringLiteral("/nonexistent/folder/x.cfg"), false));
    }
};

QTEST_GUILESS_MAIN(TestGebuehrFile)
#include "tst_gebuehrfile.moc"
