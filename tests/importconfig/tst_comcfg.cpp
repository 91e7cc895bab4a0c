/*
 * Checks the helpers that turn bytes into bracketed control names and back, and the helpers that
 * read and write the key=value line for a serial port. Each data function fills a table of inputs
 * and expected results, and its partner slot runs one helper per row and compares. The
 * control-name helpers are also run over every byte value in both directions, in byte and QString
 * form. The serial-line rows compare two parsers on the same text, under the columns configurator
 * and importer, and check that BuildComCfg rebuilds a stored line from parsed indices without
 * losing values that are not on its lists.
 */
#include "UComCfg.h"
#include "UGebuehr.h"

#include <QtTest>

// Registers TComCfg with Qt's meta-type system so QTest::addColumn and QFETCH can carry it as a
// column type.
Q_DECLARE_METATYPE(TComCfg)

namespace {
// Builds a TComCfg from a short list: the listed values fill the leading slots in order and every
// later slot is 0, so Cfg({7, 0, 3, 0}) sets four slots and zeroes the rest. The list must not be
// longer than TComCfg.
TComCfg Cfg(std::initializer_list<int> v)
{
    TComCfg c;
    // Zeroing first is what lets a row list only its leading fields and rely on 0 for all the
    // others.
    c.fill(0);
    std::copy(v.begin(), v.end(), c.begin());
    return c;
}
} // namespace

class TestComCfg : public QObject
{
    Q_OBJECT
private slots:
    // Bytes with a name become <NAME>. Other control bytes, and every byte from 127 up, become
    // their decimal value in brackets. Printable ASCII passes through untouched, including '<' and
    // ';'. Empty input gives empty output with no brackets.
    void charsToControlNames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("names");
        // The literal is split after \x02 because a hex escape swallows every following hex digit,
        // so "\x02123" would not mean STX followed by 123; the same holds for the "A" row below.
        QTest::newRow("stx digits etx") << QByteArray("\x02"
                                                      "123\x03")
                                        << QByteArray("<STX>123<ETX>");
        QTest::newRow("stx then letter") << QByteArray("\x02"
                                                       "A")
                                         << QByteArray("<STX>A");
        QTest::newRow("lf") << QByteArray("\n") << QByteArray("<LF>");
        // The length form is needed because QByteArray("\0") would stop at the NUL and be empty.
        QTest::newRow("nul is a digit name") << QByteArray(1, '\0') << QByteArray("<0>");
        QTest::newRow("dle") << QByteArray("\x10") << QByteArray("<DLE>");
        QTest::newRow("nack, esc, 31") << QByteArray("\x15\x1b\x1f") << QByteArray("<NACK><ESC><31>");
        QTest::newRow("del is a number") << QByteArray("\x7f") << QByteArray("<127>");
        QTest::newRow("high byte") << QByteArray("\x96") << QByteArray("<150>");
        QTest::newRow("255") << QByteArray("\xff") << QByteArray("<255>");
        QTest::newRow("printable unchanged") << QByteArray("Ab 9;<~") << QByteArray("Ab 9;<~");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void charsToControlNames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, names);
        QCOMPARE(CharsToControlNames(bytes), names);
    }

    // Only an input that is exactly one name is converted. That name must be a known upper-case
    // mnemonic, or a decimal code for a non-printable byte up to 255 with no leading zero.
    // Anything else comes back unchanged: two names, a name followed by text, lower case, a
    // printable code or an empty bracket pair.
    void controlNameToChar_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("stx") << QByteArray("<STX>") << QByteArray("\x02");
        QTest::newRow("20") << QByteArray("<20>") << QByteArray("\x14");
        QTest::newRow("nack") << QByteArray("<NACK>") << QByteArray("\x15");
        QTest::newRow("0") << QByteArray("<0>") << QByteArray(1, '\0');
        // Stored DLE prefixes were read back as five characters and the framer never matched.
        QTest::newRow("dle as written") << QByteArray("<DLE>") << QByteArray("\x10");
        QTest::newRow("dle as 16") << QByteArray("<16>") << QByteArray("\x10");
        QTest::newRow("127") << QByteArray("<127>") << QByteArray("\x7f");
        QTest::newRow("200") << QByteArray("<200>") << QByteArray("\xc8");
        QTest::newRow("255") << QByteArray("<255>") << QByteArray("\xff");
        QTest::newRow("256 is no byte") << QByteArray("<256>") << QByteArray("<256>");
        QTest::newRow("65 is printable, no name") << QByteArray("<65>") << QByteArray("<65>");
        QTest::newRow("leading zero") << QByteArray("<020>") << QByteArray("<020>");
        QTest::newRow("lower case") << QByteArray("<stx>") << QByteArray("<stx>");
        QTest::newRow("only whole text") << QByteArray("<STX>A") << QByteArray("<STX>A");
        QTest::newRow("two names") << QByteArray("<STX><ETX>") << QByteArray("<STX><ETX>");
        QTest::newRow("plain") << QByteArray("AB") << QByteArray("AB");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("brackets only") << QByteArray("<>") << QByteArray("<>");
    }
    void controlNameToChar()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, result);
        QCOMPARE(ControlNameToChar(name), result);
    }

    // Every byte that is written as a name must come back as that byte.
    void everyNameReadsBack()
    {
        // Covers all 256 byte values; printable ones pass through both directions unchanged. The
        // second compare repeats the round trip on the QString overload on TGebSatzDefault, with
        // FromCp1252 giving the text forms.
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            const QByteArray name = CharsToControlNames(one);
            QCOMPARE(ControlNameToChar(name), one);
            QCOMPARE(TGebSatzDefault::ControlNameToChar(FromCp1252(name)), FromCp1252(one));
        }
    }

    // The QString forms map each character through code page 1252 before naming it, so the euro
    // sign becomes <128> and 'ä' becomes <228>. ToCp1252 writes '?' for a character outside the
    // code page. FromCp1252 maps 0x81, which has no 1252 character, to U+0081.
    void textFormsUseCp1252()
    {
        QCOMPARE(CharsToControlNames(QStringLiteral("\u20AC\u00E4\x02")), QStringLiteral("<128><228><STX>"));
        QCOMPARE(ControlNameToChar(QStringLiteral("<128>")), QStringLiteral("\u20AC"));
        QCOMPARE(ControlNameToChar(QStringLiteral("<DLE>")), QString(QChar(16)));
        QCOMPARE(ToCp1252(QStringLiteral("\u20AC\u00FF\u4E00")), QByteArray("\x80\xff?"));
        QCOMPARE(FromCp1252(QByteArray("\x80\x81\x9f")), QStringLiteral("\u20AC\u0081\u0178"));
    }

    // A stored prefix list is names joined by ';'. It is split first and each field converted
    // alone, because ControlNameToChar leaves a string holding two names unchanged.
    void prefixListConvertsFieldByField()
    {
        const QStringList fields = QStringLiteral("<STX>;<ACK>;").split(QLatin1Char(';'));
        QCOMPARE(TGebSatzDefault::ControlNameToChar(fields.at(0)), QString(QChar(2)));
        QCOMPARE(TGebSatzDefault::ControlNameToChar(fields.at(1)), QString(QChar(6)));
    }

    // The key is matched without regard to case. The value is the text after its '=' up to the
    // next space or '='. The result is empty when the key is absent, has no '=' or has nothing
    // after it; a repeated key yields its first occurrence.
    void getKeyValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("upper key") << "baud=9600 parity=E"
                                   << "BAUD"
                                   << "9600";
        QTest::newRow("second word") << "baud=9600 parity=E"
                                     << "parity"
                                     << "E";
        QTest::newRow("absent") << "baud=9600 parity=E"
                                << "stop"
                                << "";
        QTest::newRow("stop with comma") << "stop=1,5 xon=on"
                                         << "stop"
                                         << "1,5";
        QTest::newRow("value up to next =") << "baud=9600=x"
                                            << "baud"
                                            << "9600";
        QTest::newRow("empty value") << "baud= parity=N"
                                     << "baud"
                                     << "";
        QTest::newRow("no =") << "baud parity=N"
                              << "baud"
                              << "";
        QTest::newRow("first occurrence") << "ack=on xon=off ack=off"
                                          << "ack"
                                          << "on";
        QTest::newRow("empty text") << ""
                                    << "baud"
                                    << "";
        // "ß" upper-cases to two letters; the key must still be found where it stands.
        QTest::newRow("8-bit text before the key") << "port=Süßßßßß data=8 baud=9600"
                                                    << "baud"
                                                    << "9600";
    }
    void getKeyValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(GetKeyValue(text, key), value);
    }

    // Matching ignores case ("o" finds "O" at 2), and of several matches the highest index wins.
    // With no match the third argument comes back as given, 7 or -1 here.
    void indexOfText()
    {
        const QStringList list = { "N", "E", "O", "e" };
        QCOMPARE(IndexOfText(QStringLiteral("o"), list, 7), 2);
        QCOMPARE(IndexOfText(QStringLiteral("E"), list, 7), 3); // the last equal entry
        QCOMPARE(IndexOfText(QStringLiteral("X"), list, 7), 7);
        QCOMPARE(IndexOfText(QString(), list, -1), -1);
    }

    // For any value on the lists both parsers give the same index, and case does not matter ("s",
    // "ON"). "1,5" is its own stop-bit entry. They differ only for values off a list: the
    // configurator parser stores -1, while the importer parser falls back to what empty text
    // gives, {2, 1, 2, 0} with later flags 0.
    void parseComCfg_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TComCfg>("configurator");
        QTest::addColumn<TComCfg>("importer");
        QTest::newRow("empty gives defaults") << "" << Cfg({ 2, 1, 2, 0 }) << Cfg({ 2, 1, 2, 0 });
        QTest::newRow("example")
            << "baud=9600 parity=N data=8 stop=1 xon=off odsr=off octs=off dtr=off rts=off idsr=off"
            << Cfg({ 7, 0, 3, 0 }) << Cfg({ 7, 0, 3, 0 });
        QTest::newRow("flags and 1,5")
            << "baud=1200 parity=s data=5 stop=1,5 xon=on odsr=on octs=off dtr=ON rts=on idsr=on ack=on"
            << Cfg({ 4, 4, 0, 1, 1, 1, 0, 1, 1, 1, 1 }) << Cfg({ 4, 4, 0, 1, 1, 1, 0, 1, 1, 1, 1 });
        // One list on both sides: the configurator no longer turns a 38400 line into 300.
        QTest::newRow("38400") << "baud=38400" << Cfg({ 9, 1, 2, 0 }) << Cfg({ 9, 1, 2, 0 });
        // The configurator marks a value outside its list so that saving keeps it.
        QTest::newRow("unknown values") << "baud=57600 parity=X data=9 xon=maybe" << Cfg({ -1, -1, -1, 0, -1 })
                                        << Cfg({ 2, 1, 2, 0, 0 });
    }
    void parseComCfg()
    {
        QFETCH(QString, text);
        QFETCH(TComCfg, configurator);
        QFETCH(TComCfg, importer);
        QCOMPARE(ParseComCfg(text), configurator);
        QCOMPARE(ParseSerialSettings(text), importer);
    }

    // The ten keys are written in fixed order, and ack is left out even when its slot is set. For
    // an index of -1 or past the end of a list, that key's value is copied from the previous line
    // (parity 12 gives M). When the previous line lacks the key, a default is used: baud=300 and
    // data=7 in the last row.
    void buildComCfg_data()
    {
        QTest::addColumn<TComCfg>("cfg");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("text");
        QTest::newRow("example")
            << Cfg({ 7, 0, 3, 0 }) << ""
            << "baud=9600 parity=N data=8 stop=1 xon=off odsr=off octs=off dtr=off rts=off idsr=off";
        QTest::newRow("all on, ack not written")
            << Cfg({ 9, 4, 0, 2, 1, 1, 1, 1, 1, 1, 1 }) << ""
            << "baud=38400 parity=S data=5 stop=2 xon=on odsr=on octs=on dtr=on rts=on idsr=on";
        // An index outside the list never gives "baud=" with nothing behind it.
        QTest::newRow("out of list keeps previous")
            << Cfg({ -1, 12, 3, 0 }) << "baud=57600 parity=M data=7"
            << "baud=57600 parity=M data=8 stop=1 xon=off odsr=off octs=off dtr=off rts=off idsr=off";
        QTest::newRow("out of list without previous gives default")
            << Cfg({ -1, 0, -1, 0 }) << ""
            << "baud=300 parity=N data=7 stop=1 xon=off odsr=off octs=off dtr=off rts=off idsr=off";
    }
    void buildComCfg()
    {
        QFETCH(TComCfg, cfg);
        QFETCH(QString, previous);
        QFETCH(QString, text);
        QCOMPARE(BuildComCfg(cfg, previous), text);
    }

    // Loading a stored line into the configurator and saving it again changes nothing.
    void configuratorRoundTripKeepsValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("38400") << "baud=38400 parity=E data=7 stop=1 xon=off odsr=off octs=off dtr=on rts=on idsr=off";
        QTest::newRow("57600") << "baud=57600 parity=N data=8 stop=1,5 xon=on odsr=off octs=on dtr=off rts=off idsr=on";
    }
    // Parses with the configurator parser and rebuilds with the stored line as previous text, so a
    // value off the lists, like 57600, is taken back from that line and the result matches
    // character for character.
    void configuratorRoundTripKeepsValues()
    {
        QFETCH(QString, stored);
        QCOMPARE(BuildComCfg(ParseComCfg(stored), stored), stored);
    }
};

// Runs the slots without a GUI application; the moc include follows because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestComCfg)
#include "tst_comcfg.moc"
