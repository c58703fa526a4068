#pragma once
#include "common/SettingKeys.h"

#include <QtGlobal>

class IniFile;

// The grid's colours as Windows colour values (red in the low byte, then green, then blue), from the
// settings of the same names in the section Options.
struct GridColors
{
    // Each starts at its setting's default. Yellow: a snipe is set, the price is still below it; cyan: the
    // same for an item of an IntelliBid group; orange: the bid was validated; green: the member leads;
    // red: the price reached the snipe; white: the grid's own background.
    quint32 ColorBid = Keys::Options::ColorBid.defaultValue().value;
    quint32 ColorIntel = Keys::Options::ColorIntel.defaultValue().value;
    quint32 ColorVal = Keys::Options::ColorVal.defaultValue().value;
    quint32 ColorHiBid = Keys::Options::ColorHiBid.defaultValue().value;
    quint32 ColorOutBid = Keys::Options::ColorOutBid.defaultValue().value;
    quint32 ColorGrid = Keys::Options::ColorGrid.defaultValue().value;

    // The colour of a cell whose value changed at the last refresh; fixed, not a setting.
    static constexpr quint32 ChangedCell = 33023;

    // Reads the six settings; a missing or unreadable value keeps its default.
    void load(const IniFile *settings);

    static int red(quint32 c) { return int(c & 0xFF); }
    static int green(quint32 c) { return int((c >> 8) & 0xFF); }
    static int blue(quint32 c) { return int((c >> 16) & 0xFF); }
};
