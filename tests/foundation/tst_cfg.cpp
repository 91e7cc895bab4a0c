/*
 * Tests the helpers of UCfg and UDateTime: command-line switches, cp1252 text, string, number and
 * date helpers, invoice numbers and their archive, and the logs with their in-memory buffers. Log
 * tests run inside WorkDir, which switches into an empty temporary folder and empties the log
 * buffers around the test. The log paths are relative to the working directory, and text still
 * pending would otherwise reach the next test's folder. Tests that need root, to mount a small
 * file system or act as a second user, skip without it. main() doubles as the child process of
 * pendingLogReachesFaillogAtExit when TST_CFG_EXIT_CHILD is set.
 */
#include "SharedSiteFolder.h"
#include "SmallDisk.h"
#include "UCfg.h"
#include "UDateTime.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

namespace {
// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString dataDir()
{
    return qEnvironmentVariable("QUORPBX_SOURCE_DIR") + QStringLiteral("/tests/data/foundation/");
}

// Runs a test in a fresh working directory with empty log buffers.
class WorkDir
{
public:
    // The old working directory is saved in the initializer list, before the switch into the
    // temporary folder.
    WorkDir()
        : m_old(QDir::currentPath())
    {
        // Emptied before switching, so text left by an earlier test cannot be written into this
        // folder.
        DiscardLogBuffers();
        QDir::setCurrent(m_dir.path());
    }
    ~WorkDir()
    {
        DiscardLogBuffers();
        // Sets the buffer limit to 4 MiB, after a test such as logBufferIsCapped has lowered it.
        SetLogBufferLimit(4 * 1024 * 1024);
        QDir::setCurrent(m_old);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    // Declared first, so it is destroyed last: the destructor body has already switched back to
    // m_old before the folder is removed.
    QTemporaryDir m_dir;
    QString m_old;
};
} // namespace

class TestCfg : public QObject
{
    Q_OBJECT
private slots:
    void paramValue_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");
        // Each row passes the whole argument list; the first entry is the program and is not
        // searched.
        QTest::newRow("slash upper") << QStringList { "prog", "/I=3" } << "I" << true << "3";
        QTest::newRow("dash lower") << QStringList { "prog", "-i=3" } << "I" << true << "3";
        // the character after the name is skipped unchecked
        QTest::newRow("no value") << QStringList { "prog", "/I5" } << "I" << true << "";
        QTest::newRow("separator unchecked") << QStringList { "prog", "/D:x.fdb" } << "D" << true << "x.fdb";
        // a name matches the start of a longer switch
        QTest::newRow("prefix match") << QStringList { "prog", "/DB=x" } << "D" << true << "=x";
        QTest::newRow("first wins") << QStringList { "prog", "/N=a", "/N=b" } << "N" << true << "a";
        QTest::newRow("program skipped") << QStringList { "/P=prog" } << "P" << false << "";
        // Only '/' and '-' start a switch here, so P=1 and +P=2 are not matched, and the empty
        // argument is skipped.
        QTest::newRow("no switch char") << QStringList { "prog", "P=1", "", "+P=2" } << "P" << false << "";
    }
    void paramValue()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QFETCH(bool, found);
        QFETCH(QString, value);
        // The result starts as junk, which proves that GetParamValue overwrites it, with an empty
        // string when nothing is found.
        QString got = QStringLiteral("junk");
        QCOMPARE(GetParamValue(args, name, &got), found);
        QCOMPARE(got, value);
    }
    void paramValueCaseSensitive()
    {
        QString v;
        // With '/' as the fourth argument and false as the fifth, the name match is
        // case-sensitive, so /i=1 no longer answers I.
        QVERIFY(!GetParamValue(QStringList { "p", "/i=1" }, "I", &v, "/", false));
        QVERIFY(GetParamValue(QStringList { "p", "/I=1" }, "I", &v, "/", false));
    }

    void cp1252RoundTrip()
    {
        QByteArray all;
        // Every byte value, those cp1252 leaves undefined included, must survive decoding and
        // encoding unchanged.
        for (int b = 0; b < 256; ++b)
            all += char(b);
        QCOMPARE(ToCp1252(FromCp1252(all)), all);
        QCOMPARE(FromCp1252("\x80\x84\x93\xfc\xdf"), QStringLiteral("€„“üß"));
        // Characters outside cp1252 become one "?" each, also beyond the BMP.
        QCOMPARE(ToCp1252(QStringLiteral("a\u0416b\U0001F600c€")), QByteArray("a?b?c\x80"));
    }

    void textLines()
    {
        // CR LF, LF and a lone CR each end a line. A final line end adds no empty line, but an
        // empty line between two ends is kept.
        QCOMPARE(SplitTextLines("a\r\nb\nc\rd\r\n"), (QStringList { "a", "b", "c", "d" }));
        QCOMPARE(SplitTextLines("a\r\n\r\nb"), (QStringList { "a", "", "b" }));
        QCOMPARE(SplitTextLines(""), QStringList());
    }

    void getToken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("result");
        // Fields count from 0, and an empty field between two separators counts as one.
        QTest::newRow("empty field counts") << "a;;b" << 1 << ";"
                                            << "";
        QTest::newRow("after empty") << "a;;b" << 2 << ";"
                                     << "b";
        // An index past the last field, or a negative one, gives an empty string.
        QTest::newRow("beyond") << "a" << 5 << ";"
                                << "";
        QTest::newRow("negative") << "a;b" << -1 << ";"
                                  << "";
        QTest::newRow("multi-char sep") << "x<>y<>z" << 2 << "<>"
                                        << "z";
        QTest::newRow("trailing empty") << "a;" << 1 << ";"
                                        << "";
    }
    void getToken()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, sep);
        QFETCH(QString, result);
        QCOMPARE(GetToken(text, n, sep), result);
    }

    void replacing()
    {
        // ReplaceAll does not rescan what it inserted, so each of the three a becomes aa once, six
        // in all. An empty search text leaves the text as it is.
        QCOMPARE(ReplaceAll("aaa", "a", "aa"), QStringLiteral("aaaaaa"));
        QCOMPARE(ReplaceAll("abc", "", "x"), QStringLiteral("abc"));
        // rescans from the start: a removal that forms a new occurrence removes that too
        QCOMPARE(ReplaceMulti("aabb", { "ab" }, { "" }), QStringLiteral(""));
        // a replacement that contains its search text replaces each original occurrence once
        QCOMPARE(ReplaceMulti("a-a", { "a" }, { "aa" }), QStringLiteral("aa-aa"));
        // pairs in order; a missing replacement removes
        QCOMPARE(ReplaceMulti("x1y2", { "1", "2", "x" }, { "2", "3" }), QStringLiteral("3y3"));
    }

    void trimAndPad()
    {
        QCOMPARE(TrimChar("00120", '0'), QStringLiteral("12"));
        QCOMPARE(TrimCharLeft("0012", '0'), QStringLiteral("12"));
        QCOMPARE(TrimCharRight("1200", '0'), QStringLiteral("12"));
        // Trimming everything gives a null QString, not only an empty one.
        QCOMPARE(TrimChar("000", '0'), QString());
        QCOMPARE(PadLeft("7", '0', 3), QStringLiteral("007"));
        QCOMPARE(PadRight("ab", ' ', 4), QStringLiteral("ab  "));
        // PadLeft never shortens a text longer than the width.
        QCOMPARE(PadLeft("12345", '0', 3), QStringLiteral("12345"));
    }

    void centsToStr_data()
    {
        QTest::addColumn<QString>("cents");
        QTest::addColumn<QString>("text");
        // Cents become an amount with a decimal comma and two decimals. The sign stays in front
        // when the whole part is 0, as in -5 to -0,05.
        QTest::newRow("5") << "5"
                           << "0,05";
        QTest::newRow("-5") << "-5"
                            << "-0,05";
        QTest::newRow("7") << "7"
                           << "0,07";
        QTest::newRow("-123") << "-123"
                              << "-1,23";
        QTest::newRow("12345") << "12345"
                               << "123,45";
        QTest::newRow("-12") << "-12"
                             << "-0,12";
        QTest::newRow("0") << "0"
                           << "0,00";
    }
    void centsToStr()
    {
        QFETCH(QString, cents);
        QFETCH(QString, text);
        QCOMPARE(CentsToStr(cents), text);
    }

    void incDigitString_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The trailing digits are incremented as a decimal number with leading zeros kept: 0999
        // becomes 1000 in four places, while 99, all nines, grows to 100.
        QTest::newRow("carry keeps length") << "0999"
                                            << "1000";
        QTest::newRow("carry out") << "99"
                                   << "100";
        // Empty input starts the count at 1.
        QTest::newRow("empty") << ""
                               << "1";
        QTest::newRow("invoice number") << "0000000009"
                                        << "0000000010";
        QTest::newRow("plain") << "0123"
                               << "0124";
        // A prefix is kept: the trailing digits widen instead of carrying into it.
        QTest::newRow("prefix") << "RE-0099"
                                << "RE-0100";
        QTest::newRow("prefix, all nines") << "RE-9999"
                                           << "RE-10000";
        QTest::newRow("year prefix, all nines") << "2026-999"
                                                << "2026-1000";
        // Without trailing digits, a 1 is appended.
        QTest::newRow("no trailing digits") << "RE-"
                                            << "RE-1";
    }
    void incDigitString()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(IncDigitString(in), out);
    }

    void invoiceNumberFault_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("names"); // what the reason names; empty for a number that serves
        QTest::newRow("digits") << "0000000001"
                                << "";
        QTest::newRow("prefix") << "RE-0001"
                                << "";
        QTest::newRow("year") << "2026_001"
                              << "";
        QTest::newRow("slash") << "RE/1"
                               << "\"/\"";
        QTest::newRow("backslash") << "RE\\1"
                                   << "\"\\\"";
        QTest::newRow("colon") << "RE:1"
                               << "\":\"";
        QTest::newRow("dot") << "RE.1"
                             << "\".\"";
        QTest::newRow("blank") << "RE 1"
                               << "Leerzeichen";
        QTest::newRow("empty") << ""
                               << "leer";
        // 33 digits are one more than the column takes, and the reason must name the 32-character
        // limit.
        QTest::newRow("longer than the column") << QString(33, '1') << "32 Zeichen";
    }
    void invoiceNumberFault()
    {
        QFETCH(QString, number);
        QFETCH(QString, names);
        // An empty fault means the number can be used. Otherwise the reason must name the
        // offending character or rule.
        const QString fault = InvoiceNumberFault(number);
        if (names.isEmpty())
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        else
            QVERIFY2(fault.contains(names), qPrintable(fault));
    }

    void roundToInt_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("result");
        // Exact halves go to the even neighbour: 0.5 to 0, 1.5 to 2, 2.5 to 2, -3.5 to -4. A value
        // past the half, such as 2.51, goes to the nearer integer, 3.
        QTest::newRow("0.5") << 0.5 << 0;
        QTest::newRow("1.5") << 1.5 << 2;
        QTest::newRow("2.5") << 2.5 << 2;
        QTest::newRow("-2.5") << -2.5 << -2;
        QTest::newRow("-3.5") << -3.5 << -4;
        QTest::newRow("2.51") << 2.51 << 3;
        QTest::newRow("-0.4") << -0.4 << 0;
        // Both int limits are exactly representable as doubles and must come back unchanged.
        QTest::newRow("max") << 2147483647.0 << 2147483647;
        QTest::newRow("min") << -2147483648.0 << int(-2147483647 - 1);
    }
    void roundToInt()
    {
        QFETCH(double, value);
        QFETCH(int, result);
        QCOMPARE(RoundToInt(value), result);
    }
    void roundToIntRange()
    {
        // 2147483647.5 + 1 is 2147483648.5, beyond int, as are values below the int minimum and
        // NaN. RoundToInt throws std::range_error, while TryRoundToInt returns an empty optional.
        QVERIFY_THROWS_EXCEPTION(std::range_error, RoundToInt(2147483647.5 + 1));
        QVERIFY_THROWS_EXCEPTION(std::range_error, RoundToInt(-2147483649.0));
        QVERIFY_THROWS_EXCEPTION(std::range_error, RoundToInt(std::numeric_limits<double>::quiet_NaN()));
        QVERIFY(!TryRoundToInt(1e10).has_value());
    }

    void parseInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "42" << true << 42;
        QTest::newRow("signs") << "-17" << true << -17;
        QTest::newRow("plus") << "+5" << true << 5;
        // Leading blanks are accepted but trailing ones are not. A sign alone, a decimal comma or
        // a value outside int fails.
        QTest::newRow("leading blanks") << "  8" << true << 8;
        QTest::newRow("trailing blank") << "8 " << false << 0;
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        QTest::newRow("min") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("over") << "2147483648" << false << 0;
        QTest::newRow("huge") << "99999999999999999999" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("decimal") << "1,5" << false << 0;
    }
    void parseInt()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QCOMPARE(IsInteger(text), ok);
        QFETCH(int, value);
        // StrToIntDef returns the default -99 exactly where IsInteger says false.
        QCOMPARE(StrToIntDef(text, -99), ok ? value : -99);
    }

    void smallHelpers()
    {
        // Only the first comma becomes a point.
        QCOMPARE(CommaToPoint("1,2,3"), QStringLiteral("1.2,3"));
        // Positions count from 1: 1 deletes a, 3 deletes c, and 0 or 4 leave the text unchanged.
        QCOMPARE(DeleteCharAt("abc", 1), QStringLiteral("bc"));
        QCOMPARE(DeleteCharAt("abc", 3), QStringLiteral("ab"));
        QCOMPARE(DeleteCharAt("abc", 0), QStringLiteral("abc"));
        QCOMPARE(DeleteCharAt("abc", 4), QStringLiteral("abc"));
        // A file that does not exist has the version text -1.
        QCOMPARE(FileVersionText("/no/such/file"), QStringLiteral("-1"));
    }

    void randomCode()
    {
        const QRegularExpression re(QStringLiteral("^[a-zA-Z0-9]*$"));
        QSet<QChar> seen;
        // 50 codes of 40 characters each make 2000 drawn characters for the coverage check.
        for (int i = 0; i < 50; ++i) {
            const QString c = RandomCode(40);
            QCOMPARE(c.size(), 40);
            QVERIFY(re.match(c).hasMatch());
            for (QChar ch : c)
                seen.insert(ch);
        }
        QVERIFY(seen.size() > 55); // 2000 draws over 62 characters reach nearly all of them
        // Two 12-character codes match only with probability 62 to the power -12.
        QVERIFY(RandomCode(12) != RandomCode(12));
        // Length 0 gives an empty code.
        QCOMPARE(RandomCode(0), QString());
    }

    void nowText()
    {
        // Day, month, four-digit year, then time with seconds, all zero-padded.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(NowText())
                    .hasMatch());
    }

    void dailyLogWritesCp1252CrLf()
    {
        WorkDir wd;
        QVERIFY(QDir().mkdir("Log"));
        // The log is written in cp1252, where ö, ß and € are single bytes, and every line ends in
        // CR LF.
        WriteLog(QStringLiteral("Größe €"));
        WriteLog(QStringLiteral("zwei"));
        QCOMPARE(readAll(DailyLogFile()),
            QByteArray("Gr\xf6\xdf"
                       "e \x80\r\nzwei\r\n"));
        // The daily log is named Log/quorPBX followed by today's date as yyyyMMdd.
        QVERIFY(DailyLogFile().startsWith("Log/quorPBX" + QDate::currentDate().toString("yyyyMMdd")));
    }

    void dailyLogWaitsForItsFolder()
    {
        WorkDir wd;
        // There is no Log folder yet, so the line waits in the daily buffer.
        WriteLog("eins");
        QCOMPARE(PendingDailyLog(), QByteArray("eins\r\n"));
        QVERIFY(QDir().mkdir("Log"));
        // Once the folder exists, the next write first flushes the waiting line, so both lines
        // arrive in order.
        WriteLog("zwei");
        QCOMPARE(readAll(DailyLogFile()), QByteArray("eins\r\nzwei\r\n"));
        QVERIFY(PendingDailyLog().isEmpty());
    }

    void failedNamedLogMovesBuffersToFaillog()
    {
        WorkDir wd;
        WriteLog("daily"); // no Log folder: waits
        WriteLogFile("aSQLError.Err", "first"); // does not open: into the fail buffer
        QVERIFY(!QFile::exists("faillog.log"));
        QVERIFY(PendingFailLog().contains("<File: Log/aSQLError.Err> first\r\n"));
        WriteLogFile("aSQLError.Err", "second"); // flushes both buffers, then buffers itself
        const QByteArray fail = readAll("faillog.log");
        // faillog.log receives the waiting daily text as it was, then the fail buffer, whose
        // entries carry a bracketed prefix and the name of the file they were meant for.
        QVERIFY(fail.startsWith("daily\r\n["));
        QVERIFY(fail.endsWith("] <File: Log/aSQLError.Err> first\r\n"));
        QVERIFY(PendingDailyLog().isEmpty());
        QVERIFY(PendingFailLog().endsWith("<File: Log/aSQLError.Err> second\r\n"));
    }

    // A full disk cuts no line: what the log could not take whole waits, and reaches the log
    // whole once there is room, without the next line glued to a piece of it.
    void logsOnFullDiskKeepLinesWhole()
    {
        SmallDisk disk(64);
        if (!disk.mounted())
            QSKIP("needs root to mount a small file system");
        // Restores the working directory even when a QVERIFY returns early. It also empties the
        // buffers, so text meant for the small disk is not written elsewhere.
        struct Cwd
        {
            QString old = QDir::currentPath();
            ~Cwd()
            {
                DiscardLogBuffers();
                QDir::setCurrent(old);
            }
        } cwd;
        DiscardLogBuffers();
        QVERIFY(QDir::setCurrent(disk.path(".")));
        QVERIFY(QDir().mkdir("Log"));
        WriteLog("eins");
        WriteLogFile("aSQLError.Err", "a");
        // Fills the remaining room on the small file system.
        disk.Fill();

        // 6000 bytes cannot fit on the full disk, so neither log may take any part of this line.
        const QByteArray longLine(6000, 'x');
        WriteLog(QString::fromLatin1(longLine));
        WriteLogFile("aSQLError.Err", QString::fromLatin1("y" + longLine));
        QCOMPARE(readAll(DailyLogFile()), QByteArray("eins\r\n"));
        QCOMPARE(readAll("Log/aSQLError.Err"), QByteArray("a\r\n"));
        // The line the daily log could not take waits whole in memory.
        QCOMPARE(PendingDailyLog(), longLine + "\r\n");

        // Removing the filler makes room. The next WriteLog writes the waiting line whole before
        // its own.
        QVERIFY(QFile::remove(disk.path("filler")));
        WriteLog("zwei");
        QCOMPARE(readAll(DailyLogFile()), "eins\r\n" + longLine + "\r\nzwei\r\n");
        WriteLogFile("aSQLError.Err", "b");
        QCOMPARE(readAll("Log/aSQLError.Err"), QByteArray("a\r\nb\r\n"));
        // The statement that found no room went where a failed write goes.
        QVERIFY(readAll("faillog.log").endsWith("> y" + longLine + "\r\n"));
    }

    // Another member of the site's group puts a link at a log's name, aimed at a file of the
    // user who runs the program: that file stays as it was, the text waits in memory, and
    // stderr says why.
    void logsRefuseLinks_data()
    {
        QTest::addColumn<QString>("log");
        // An empty entry stands for the daily log, whose name is computed at run time.
        QTest::newRow("daily log") << QString();
        QTest::newRow("aSQLError.Err") << "Log/aSQLError.Err";
        QTest::newRow("faillog.log") << "faillog.log";
    }

    void logsRefuseLinks()
    {
        using namespace SharedSite;
        if (!IsRoot())
            QSKIP("needs root to act as a second user");
        QFETCH(QString, log);
        WorkDir wd;
        QVERIFY(QDir().mkdir("Log"));
        // Hands both folders to the site's group, so another member of the group can place a link
        // in them.
        QVERIFY(MakeGroupFolder(wd.path(".")) && MakeGroupFolder("Log"));
        const QString name = log.isEmpty() ? DailyLogFile() : log;
        VictimFile victim;
        // A symbolic link at the log's path points to a file of the user running the test.
        QVERIFY(PlantLink(victim.path(), wd.path(name)));
        // The refusal must be reported as a Qt warning; ignoreMessage fails the test when that
        // warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("symbolischer Verweis"));
        if (log.isEmpty()) {
            WriteLog("Anruf 4711");
        } else if (log == "faillog.log") {
            QVERIFY(AppendToFile("Fehlt/x.Err", "Anruf 4711\r\n")); // no folder: headed for faillog.log
            // Forces the buffered fail text toward faillog.log, where the link waits.
            FlushFailLog();
        } else {
            WriteLogFile("aSQLError.Err", "Anruf 4711");
        }
        QVERIFY(victim.Unchanged());
        // The link is neither followed nor replaced; it stays a link.
        QVERIFY(QFileInfo(wd.path(name)).isSymLink());
        if (log.isEmpty())
            QCOMPARE(PendingDailyLog(), QByteArray("Anruf 4711\r\n"));
        else
            QVERIFY(PendingFailLog().endsWith("Anruf 4711\r\n"));
    }

    // Whatever the umask, a new log is its writer's alone; in a group's site folder, where every
    // program of the site appends to it, the group's as well.
    void logModes_data()
    {
        // The shared helper supplies the group and umask columns.
        SharedSite::AddFolderAndUmaskRows();
    }

    void logModes()
    {
        using namespace SharedSite;
        QFETCH(bool, group);
        QFETCH(int, umask);
        if (group && !IsRoot())
            QSKIP("needs root to hand the folder to a group");
        WorkDir wd;
        // The chosen umask holds for the rest of the test.
        UmaskScope mask { mode_t(umask) };
        QVERIFY(QDir().mkdir("Log"));
        if (group)
            QVERIFY(MakeGroupFolder(wd.path(".")) && MakeGroupFolder("Log"));
        WriteLog("eins");
        WriteLogFile("aSQLError.Err", "zwei");
        QVERIFY(AppendToFile("Fehlt/x.Err", "drei\r\n"));
        WriteLogFile("Admin.log", "vier"); // takes the waiting text to faillog.log first
        for (const QString &file : { DailyLogFile(), QStringLiteral("Log/aSQLError.Err"),
                 QStringLiteral("Log/Admin.log"), QStringLiteral("faillog.log") }) {
            QVERIFY2(QFile::exists(file), qPrintable(file));
            // Whatever the umask, each log ends up 0660 in a group folder and 0600 otherwise.
            QCOMPARE(ModeOf(file), group ? 0660u : 0600u);
            if (group)
                QCOMPARE(GroupOf(file), Group);
        }
    }

    // A log that an older build left readable by all keeps only its owner's and group's bits.
    void oldLogLosesOthersBits()
    {
        WorkDir wd;
        QVERIFY(QDir().mkdir("Log"));
        QFile old(DailyLogFile());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        // The file starts out readable by all, before the first write reaches it.
        QVERIFY(::chmod(QFile::encodeName(DailyLogFile()).constData(), 0644) == 0);
        WriteLog("eins");
        // After the write the mode is 0600, and the content is the one new line.
        QCOMPARE(SharedSite::ModeOf(DailyLogFile()), 0600u);
        QCOMPARE(readAll(DailyLogFile()), QByteArray("eins\r\n"));
    }

    void namedLogAppends()
    {
        WorkDir wd;
        QVERIFY(QDir().mkdir("Log"));
        WriteLogFile("Admin.log", QStringLiteral("ä"));
        WriteLogFile("Admin.log", "b");
        // ä is one byte in cp1252, and each call appends one line ending in CR LF.
        QCOMPARE(readAll("Log/Admin.log"), QByteArray("\xe4\r\nb\r\n"));
    }

    void logBufferIsCapped()
    {
        WorkDir wd;
        // 200 lines of "Zeile nnn" plus CR LF are 11 bytes each, 2200 in all, well over the
        // 1000-byte limit.
        SetLogBufferLimit(1000);
        for (int i = 0; i < 200; ++i)
            WriteLog(QStringLiteral("Zeile %1").arg(i, 3, 10, QLatin1Char('0')));
        const QByteArray buf = PendingDailyLog();
        QVERIFY(buf.size() <= 1000);
        QVERIFY(buf.contains("Log-Puffer voll"));
        QVERIFY(buf.endsWith("Zeile 199\r\n")); // the newest text stays
        // The oldest text is dropped first.
        QVERIFY(!buf.contains("Zeile 000"));
        // whole lines after the marker
        const QList<QByteArray> lines = buf.split('\n');
        // The first line holds the marker; the second must begin a whole entry, not the tail of a
        // cut one.
        QVERIFY(lines.at(1).startsWith("Zeile "));
    }

    void pendingLogReachesFaillogAtExit()
    {
        QTemporaryDir dir;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable sends the child into main's early branch, working in the temporary folder.
        env.insert("TST_CFG_EXIT_CHILD", dir.path());
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        // The folder has no Log folder, so the buffered line reaches faillog.log when the child
        // ends.
        QCOMPARE(readAll(dir.filePath("faillog.log")), QByteArray("nicht verloren\r\n"));
    }

    void waitMsHoldsTimersBack()
    {
        int fired = 0;
        QTimer t;
        // At 5 ms the timer would fire about 12 times during the 60 ms wait if WaitMs let it run.
        t.setInterval(5);
        connect(&t, &QTimer::timeout, this, [&] { ++fired; });
        t.start();
        bool posted = false;
        // A queued call is a posted event, which WaitMs does deliver.
        QMetaObject::invokeMethod(
            this, [&] { posted = true; }, Qt::QueuedConnection);
        QElapsedTimer clock;
        clock.start();
        WaitMs(60);
        QVERIFY(clock.elapsed() >= 60);
        QCOMPARE(fired, 0); // a caller's timer does not run inside the wait
        QVERIFY(posted); // posted events do
        QTRY_VERIFY(fired > 0); // and the timer runs again afterwards
    }

    void dateEdit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("newCaret");
        QTest::addColumn<int>("selStart");
        // The third argument, 2024, is the year filled in. A selStart of -1 means no selection.
        QTest::newRow("day typed") << "12" << 2 << "12." << 3 << -1;
        // A complete month adds the dot and the year, and selects the 4 year digits from position
        // 6 so they can be typed over.
        QTest::newRow("month typed") << "12.03" << 5 << "12.03.2024" << 6 << 6;
        // Month 13 is refused: its last digit is removed and the caret steps back to 4. Days 32
        // and 00 are refused the same way.
        QTest::newRow("month 13") << "12.13" << 5 << "12.1" << 4 << -1;
        QTest::newRow("day 32") << "32.01" << 5 << "32.0" << 4 << -1;
        QTest::newRow("day 00") << "00.05" << 5 << "00.0" << 4 << -1;
        QTest::newRow("bad shape len 5") << "1.234" << 5 << "1.23" << 4 << -1;
        QTest::newRow("letter left of caret") << "1a" << 2 << "1a" << 2 << -1;
        QTest::newRow("caret at 3") << "12.0" << 3 << "12.0" << 3 << -1;
        QTest::newRow("caret at 0") << "x" << 0 << "x" << 0 << -1;
        // Here the character left of the caret is removed, 2 at index 1, and the caret moves to 1.
        QTest::newRow("len 4 last not digit") << "12.x" << 2 << "1.x" << 1 << -1;
        QTest::newRow("len 8 ok") << "12.03.20" << 8 << "12.03.20" << 8 << -1;
        QTest::newRow("len 9 last not digit") << "12.03.20x" << 8 << "12.03.2x" << 7 << -1;
        QTest::newRow("len 3 other") << "123" << 2 << "123" << 2 << -1;
        QTest::newRow("empty") << "" << 0 << "" << 0 << -1;
    }
    void dateEdit()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        const DateEditStep s = FormatDateEditText(text, caret, 2024);
        QFETCH(QString, result);
        QCOMPARE(s.text, result);
        // changed must be true exactly when the text differs from the input.
        QCOMPARE(s.changed, s.text != text);
        QFETCH(int, newCaret);
        QCOMPARE(s.caret, newCaret);
        QFETCH(int, selStart);
        QCOMPARE(s.selStart, selStart);
        // Whenever there is a selection, it covers the 4 year digits.
        if (s.selStart >= 0)
            QCOMPARE(s.selLength, 4);
    }

    void invoiceArchiveFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        // The folder is the number after the underscore without its last three characters:
        // 0000000123 gives 0000000, and AB12999 gives AB12.
        QTest::newRow("invoice") << "20240131_0000000123.BRE"
                                 << "0000000/";
        // When the number is too short to leave a folder name, the file stays in the archive root,
        // ./.
        QTest::newRow("short number") << "20240131_123.BRE"
                                      << "./";
        QTest::newRow("no underscore") << "20240131.BRE"
                                       << "./";
        QTest::newRow("underscore after dot") << "a.b_12345.BRE"
                                              << "./";
        QTest::newRow("letters kept") << "x_AB12999.EVN"
                                      << "AB12/";
        // nothing but letters and digits may name the folder
        QTest::newRow("parent folder") << "x_....999.BRE"
                                       << "./";
        QTest::newRow("blank") << "x_a b999.BRE"
                               << "./";
    }
    void invoiceArchiveFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QCOMPARE(InvoiceArchiveFolder(name), folder);
    }

    void invoiceArchiveRoundTrip()
    {
        QTemporaryDir home;
        // QUORPBX_HOME roots the archive under its Rechnung folder.
        qputenv("QUORPBX_HOME", home.path().toUtf8());
        const QString name = QStringLiteral("20240131_0000000123.BRE");
        QCOMPARE(InvoiceArchivePath(name), home.path() + "/Rechnung/0000000/" + name);
        // A name that reaches outside the archive gets no path at all.
        QVERIFY(InvoiceArchivePath("../x_0000000123.BRE").isEmpty());

        const QStringList lines { "Rechnung 0000000123", QStringLiteral("Müller, Jürgen"),
            QStringLiteral("Betrag € 12,34"), "", "Ende" };
        QVERIFY(SaveInvoiceArchive(name, lines)); // the folders are made when missing
        const QByteArray golden = readAll(dataDir() + "invoice_archive.BRE");
        const QByteArray written = readAll(InvoiceArchivePath(name));
        // The sizes are compared first, so a length difference is reported before the byte
        // comparison.
        QCOMPARE(written.size(), golden.size());
        QCOMPARE(written, golden);

        // A second save of the same name keeps the first file and says why it failed.
        QString error;
        // The save fails, and the error text, passed in by pointer, explains why.
        QVERIFY(!SaveInvoiceArchive(name, { "other" }, &error));
        QVERIFY2(error.contains("existiert bereits"), qPrintable(error));
        QCOMPARE(readAll(InvoiceArchivePath(name)), golden);

        QStringList back { "old" };
        // Loading replaces the list's content; "old" does not survive.
        QVERIFY(LoadInvoiceArchive(name, back));
        QCOMPARE(back, lines);
        QVERIFY(!LoadInvoiceArchive("20240131_0000000999.BRE", back));
        // A failed load leaves the list empty.
        QVERIFY(back.isEmpty());
        qunsetenv("QUORPBX_HOME");
    }

    // Invoices hold names, addresses and calls: under any umask the archive's folders and files
    // are the writer's, and in a group's site folder the group's, whose other members reprint
    // them and add invoices of their own.
    void invoiceArchiveModes_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("own folder") << false;
        QTest::newRow("group folder") << true;
    }

    void invoiceArchiveModes()
    {
        using namespace SharedSite;
        QFETCH(bool, group);
        if (group && !IsRoot())
            QSKIP("needs root to hand the folder to a group");
        QTemporaryDir home;
        if (group)
            QVERIFY(MakeGroupFolder(home.path()));
        qputenv("QUORPBX_HOME", home.path().toUtf8());
        // With umask 0, the modes come from the archive code alone.
        UmaskScope mask(0);
        const QString name = QStringLiteral("20240131_0000000123.BRE");
        QString error;
        QVERIFY2(SaveInvoiceArchive(name, { QStringLiteral("Müller, Jürgen") }, &error), qPrintable(error));
        qunsetenv("QUORPBX_HOME");
        for (const QString &folder : { home.filePath("Rechnung"), home.filePath("Rechnung/0000000") }) {
            // Folders are 02770 with setgid in a group site and 0700 otherwise. Files are 0640 or
            // 0600.
            QCOMPARE(ModeOf(folder), group ? 02770u : 0700u);
            if (group)
                QCOMPARE(GroupOf(folder), Group);
        }
        const QString file = home.filePath("Rechnung/0000000/" + name);
        QCOMPARE(ModeOf(file), group ? 0640u : 0600u);
        if (group)
            QCOMPARE(GroupOf(file), Group);
    }

    void dateTimeValue()
    {
        // The value counts days from day 0, with the fraction giving the time of day: two days
        // later at 18:00 is 2.75.
        QCOMPARE(TDateTime::FromDate(QDate(1899, 12, 30)).Value(), 0.0);
        QCOMPARE(TDateTime::FromDateTime(QDate(1900, 1, 1), QTime(18, 0)).Value(), 2.75);
        const TDateTime before = TDateTime::FromDateTime(QDate(1899, 12, 29), QTime(6, 0));
        // Before day 0 the fraction's magnitude is still the time of day: the day before at 06:00
        // is -1.25, so -1.75 is 18:00 on that same day.
        QCOMPARE(before.Value(), -1.25);
        QCOMPARE(before.Date(), QDate(1899, 12, 29));
        QCOMPARE(before.Time(), QTime(6, 0));
        QVERIFY(before < TDateTime(0.0));
        QVERIFY(TDateTime(-1.75) > before); // later the same day
        const TDateTime t = TDateTime::FromDateTime(QDate(2024, 2, 29), QTime(23, 59, 59));
        QCOMPARE(t.ToText(), QStringLiteral("29.02.2024 23:59:59"));
        // One second past the leap day's last second rolls over into the next month.
        QCOMPARE(t.AddSeconds(1).ToText(), QStringLiteral("01.03.2024 00:00:00"));
        QCOMPARE(t.SecondsTo(t.AddSeconds(3600)), qint64(3600));
        QCOMPARE(TDateTime(45000.5).ToQDateTime(), QDateTime(QDate(2023, 3, 15), QTime(12, 0)));
        bool ok = false;
        // Text without seconds is read with seconds 0.
        QCOMPARE(TDateTime::FromText("01.03.2024 08:15", &ok).ToText(), QStringLiteral("01.03.2024 08:15:00"));
        QVERIFY(ok);
        // An impossible date sets ok to false.
        TDateTime::FromText("31.02.2024", &ok);
        QVERIFY(!ok);
    }
};

int main(int argc, char **argv)
{
    // Child run of pendingLogReachesFaillogAtExit: leave text in the buffer and end.
    const QString child = qEnvironmentVariable("TST_CFG_EXIT_CHILD");
    // The child writes before any QCoreApplication exists and returns at once. With no Log folder
    // in the child's folder, the line stays in the buffer until the process ends.
    if (!child.isEmpty()) {
        QDir::setCurrent(child);
        WriteLog("nicht verloren");
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestCfg tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_cfg.moc"
