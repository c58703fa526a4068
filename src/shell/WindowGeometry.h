#pragma once
#include <QtGlobal>

class IniFile;

// The main window's place and size between runs, kept in twips (1/1440 inch) in the settings
// Options\NormalWidth, NormalHeight, NormalTop and NormalLeft, and its state in Options\WindowState
// (0 normal, 1 minimised, 2 maximised).
struct TwipsRect
{
    qint64 left = 0;
    qint64 top = 0;
    qint64 width = 0;
    qint64 height = 0;
    bool operator==(const TwipsRect &) const = default;
};

namespace WindowGeometry {
// The stored size (default 10000 by 5100) and place. A place that would put the top or left edge off
// the screen, or the bottom or right edge past it, is replaced by the centred place on that axis only.
// The screen's size is in twips too.
TwipsRect loadNormal(const IniFile *settings, qint64 screenWidth, qint64 screenHeight);
// Stores the normal place and size as whole numbers.
void saveNormal(IniFile *settings, const TwipsRect &rect);

// The stored window state; anything unreadable or outside 0..2 is 0.
int loadState(const IniFile *settings);
void saveState(IniFile *settings, int state);

// Conversions at a given number of dots per inch, rounded to the nearest.
int toPixels(qint64 twips, double dpi);
qint64 toTwips(int pixels, double dpi);
} // namespace WindowGeometry
