#pragma once

#include <QString>

// What the sample-record checker does with the sample edit: select a part of it and show
// a result line. select false leaves the sample's selection alone.
struct TSampleSelection
{
    bool select = false;
    int start = 0; // counted from 0, in the sample
    int length = 0;
    QString line; // the result line; empty when it is only to be emptied
};

// Checks the configured positions against one pasted call record. Reads the values of the
// record-structure controls; changes no setting. Positions of the window count from 1,
// selections in the sample from 0.
class TSampleRecordChecker
{
public:
    // The longest record the checker generates a counting sample for.
    static constexpr int MaxSampleLength = 4096;

    QString Sample;
    bool Separated = false; // "Trennzeichen" chosen
    QString Separator; // Edit_GebTrenner
    QString RecordLength; // Edit_GebSLen
    QString Prefix; // Edit_GebPrefix, as shown
    bool LengthWithPrefix = false; // "Satzlänge incl. Präfix"

    // Characters of the prefix that precede the counted positions.
    int PrefixLength() const;

    TSampleSelection SelectFixed(int start, int length) const;
    TSampleSelection SelectSeparated(int field, const QString &separator) const;

    // Double-click on a position edit of the layout.
    TSampleSelection PositionDoubleClick(const QString &editText) const;
    // Double-click on a direction mark edit.
    TSampleSelection DirectionMarkDoubleClick(const QString &editText) const;
    // Result line of a mouse selection in the sample.
    QString MouseSelection(int selectionStart, const QString &selectedText) const;

    // The counting samples; the null text when none is to be made.
    QString FixedSample() const;
    QString SeparatedSample() const;

private:
    QString firstPrefix() const;
};
