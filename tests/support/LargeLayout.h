#pragma once

#include <QString>
#include <QStringList>

// The lines of a layout of about 1.3 MB: 10,000 texts (the most a layout may hold) on two fonts
// and a table of three columns. Text n sits at x = 100 + n % 1800, y = 300 + n % 2500.
inline QStringList LargeLayoutLines()
{
    QStringList lines { "[PageSetup]", "Page1Top=970", "Page1Bottom=450", "PageTop=700", "PageBottom=450",
        "LineDistance=40", "ParagraphDistance=60", "BillType=$18", "[Fonts]", "MaxFontIdx=2", "Font1=Arial;8;",
        "Font2=Arial;10;B", "[Konstanten]", "MaxIndex=10000" };
    for (int i = 1; i <= 10000; ++i)
        lines << QStringLiteral("K%1=Position %1 der sehr langen Liste mit einem Text von gut hundert Zeichen Länge, "
                                "wie ihn kaum ein Formular hat;%2;%3;L;4;2")
                     .arg(i)
                     .arg(100 + i % 1800)
                     .arg(300 + i % 2500);
    lines += QStringList { "[Listen]", "Spaltenzahl=2", "ZSNoRab=1", "ZSRab=2", "Spalte0=0;300;L;Datum;;1;1;1",
        "Spalte1=1;300;L;Ziel;;1;1;1", "Spalte2=2;300;R;Betrag;;1;1;1" };
    return lines;
}

// A layout of about 10 MB: 10,000 texts of about 1,000 characters each on two fonts, placed as in
// LargeLayoutLines, so that most of them run far beyond the sheet's right edge.
inline QStringList LongTextLayoutLines()
{
    QStringList lines { "[PageSetup]", "Page1Top=970", "Page1Bottom=450", "PageTop=700", "PageBottom=450",
        "LineDistance=40", "ParagraphDistance=60", "BillType=$18", "[Fonts]", "MaxFontIdx=2", "Font1=Arial;8;",
        "Font2=Arial;10;B", "[Konstanten]", "MaxIndex=10000" };
    const QString words = QStringLiteral("Position der sehr langen Liste mit einem Text von gut tausend Zeichen "
                                         "Länge, wie ihn kaum ein Formular hat. ");
    QString filler;
    while (filler.size() < 960)
        filler += words;
    for (int i = 1; i <= 10000; ++i)
        lines << QStringLiteral("K%1=%1 %2;%3;%4;L;4;%5")
                     .arg(i)
                     .arg(filler.left(990))
                     .arg(100 + i % 1800)
                     .arg(300 + i % 2500)
                     .arg(1 + i % 2);
    lines += QStringList { "[Listen]", "Spaltenzahl=2", "ZSNoRab=1", "ZSRab=2", "Spalte0=0;300;L;Datum;;1;1;1",
        "Spalte1=1;300;L;Ziel;;1;1;1", "Spalte2=2;300;R;Betrag;;1;1;1" };
    return lines;
}
