// scripts/check-packages.sh on this build: it passes with scripts/packages.txt as it stands and
// fails, naming each package, when lines of packages the build uses are taken out.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestPackageCheck : public QObject
{
    Q_OBJECT

    QString m_source, m_build;
    QTemporaryDir m_dir;

    int check(const QString &list, QByteArray *output)
    {
        QProcess p;
        p.start(QStringLiteral("bash"), { m_source + QStringLiteral("/scripts/check-packages.sh"), m_build, list });
        if (!p.waitForFinished(120000))
            return -1;
        *output = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        m_source = qEnvironmentVariable("QUORPBX_SOURCE_DIR");
        m_build = QFileInfo(qEnvironmentVariable("QUORPBX_BIN_DIR")).dir().absolutePath();
        QVERIFY2(QFile::exists(m_build + QStringLiteral("/CMakeCache.txt")), qPrintable(m_build));
        if (QStandardPaths::findExecutable(QStringLiteral("dpkg")).isEmpty())
            QSKIP("no dpkg: not a Debian machine");
    }

    void listAsItStandsPasses()
    {
        QByteArray out;
        QCOMPARE(check(m_source + QStringLiteral("/scripts/packages.txt"), &out), 0);
    }

    void removedLinesAreNamed_data()
    {
        QTest::addColumn<QStringList>("removed");
        // The package whose absence stopped configure on a fresh machine (Qt Charts needs its CMake files).
        QTest::newRow("Qt OpenGL") << QStringList { QStringLiteral("libqt6opengl6-dev") };
        // A CMake package, a linked Qt library and the Firebird client library at once: each is named.
        QTest::newRow("several") << QStringList { QStringLiteral("qt6-charts-dev"), QStringLiteral("libqt6core6"),
            QStringLiteral("firebird-dev") };
    }
    void removedLinesAreNamed()
    {
        QFETCH(QStringList, removed);
        QFile in(m_source + QStringLiteral("/scripts/packages.txt"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray kept;
        int dropped = 0;
        for (const QByteArray &line : in.readAll().split('\n')) {
            if (removed.contains(QString::fromUtf8(line.trimmed()))) {
                ++dropped;
                continue;
            }
            kept += line + '\n';
        }
        QCOMPARE(dropped, removed.size());
        const QString list = m_dir.filePath(QStringLiteral("packages-%1.txt").arg(QTest::currentDataTag()));
        QFile out(list);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(kept) == kept.size());
        out.close();

        QByteArray output;
        QCOMPARE(check(list, &output), 1);
        const QByteArray lacks = output.mid(output.indexOf("lacks:"));
        for (const QString &p : removed)
            QVERIFY2(lacks.contains(' ' + p.toUtf8()), output.constData());
        // Nothing but the removed packages is named.
        QCOMPARE(lacks.trimmed().split(' ').size() - 1, removed.size());
    }
};

QTEST_GUILESS_MAIN(TestPackageCheck)
#include "tst_packagecheck.moc"
