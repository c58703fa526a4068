#pragma once
#include <QtGlobal>

class IniFile;

// The grid's colours as Windows colour values (red in the low byte, then green, then blue), from the
// settings of the same names in the section Options.
struct GridColors
{
    quint32 ColorBid = 65535;        // yellow: a snipe is set, the price is still below it
    quint32 ColorIntel = 16776960;   // cyan: the same for an item of an IntelliBid group
    quint32 ColorVal = 33023;        // orange: the bid was validated
    quint32 ColorHiBid = 65280;      // green: the member leads
    quint32 ColorOutBid = 255;       // red: the price reached the snipe
    quint32 ColorGrid = 16777215;    // white: the grid's own background

    // The colour of a cell whose value changed at the last refresh; fixed, not a setting.
    static constexpr quint32 ChangedCell = 33023;

    // Reads the six settings; a missing or unreadable value keeps its default.
    void load(const IniFile *settings);

    static int red(quint32 c) { return int(c & 0xFF); }
    static int green(quint32 c) { return int((c >> 8) & 0xFF); }
    static int blue(quint32 c) { return int((c >> 16) & 0xFF); }
};
