/*
 * Loads and saves the normal window rectangle in twips and the window state. Missing or unusable
 * settings fall back to defaults or centring. It also converts between twips and pixels at a given
 * dpi. A null settings pointer means defaults on load and no write on save.
 */
#include "shell/WindowGeometry.h"

#include "common/IniFile.h"
#include "common/SettingKeys.h"

#include <cmath>

namespace {
qint64 centred(qint64 screen, qint64 size)
{
    // Rounds half the free space: a screen of 15360 and a size of 9600 give 2880.
    return qint64(std::nearbyint(double(screen) / 2.0 - double(size) / 2.0));
}

// The stored coordinate, or the centred one when it is missing, unreadable or puts the window off the screen.
qint64 axis(const IniFile *settings, const Setting<qint64> &key, qint64 screen, qint64 size)
{
    const qint64 mid = centred(screen, size);
    const auto stored = settings ? key.withDefault(mid).read(*settings) : std::optional<qint64>(mid);
    // A stored value of 6000 with a screen of 15360 and a size of 9600 exceeds the limit of 5760,
    // so the centred 2880 is used instead.
    if (!stored || *stored < 0 || *stored > screen - size)
        return mid;
    return *stored;
}
} // namespace

namespace WindowGeometry {

TwipsRect loadNormal(const IniFile *settings, qint64 screenWidth, qint64 screenHeight)
{
    using Keys::Options::NormalHeight, Keys::Options::NormalWidth;
    TwipsRect r;
    r.width = settings ? NormalWidth.get(*settings) : NormalWidth.defaultValue();
    r.height = settings ? NormalHeight.get(*settings) : NormalHeight.defaultValue();
    // A zero or negative size falls back to its key's default.
    if (r.width <= 0)
        r.width = NormalWidth.defaultValue();
    if (r.height <= 0)
        r.height = NormalHeight.defaultValue();
    // The size is settled first, because the position check depends on it.
    r.top = axis(settings, Keys::Options::NormalTop, screenHeight, r.height);
    r.left = axis(settings, Keys::Options::NormalLeft, screenWidth, r.width);
    return r;
}

void saveNormal(IniFile *settings, const TwipsRect &rect)
{
    if (!settings)
        return;
    Keys::Options::NormalWidth.set(*settings, rect.width);
    Keys::Options::NormalHeight.set(*settings, rect.height);
    Keys::Options::NormalTop.set(*settings, rect.top);
    Keys::Options::NormalLeft.set(*settings, rect.left);
}

int loadState(const IniFile *settings)
{
    const auto s = settings ? Keys::Options::WindowState.read(*settings) : std::optional<qint64>(0);
    // Only 0, 1 and 2 are kept; any other value, or none, reads as 0.
    return s && *s >= 0 && *s <= 2 ? int(*s) : 0;
}

void saveState(IniFile *settings, int state)
{
    if (settings)
        Keys::Options::WindowState.set(*settings, state);
}

int toPixels(qint64 twips, double dpi)
{
    // There are 1440 twips to an inch, so 1440 twips at 96 dpi is 96 pixels.
    return int(std::lround(double(twips) * dpi / 1440.0));
}

qint64 toTwips(int pixels, double dpi)
{
    // A dpi of zero or less returns 0 rather than dividing by it.
    return dpi > 0 ? qint64(std::llround(double(pixels) * 1440.0 / dpi)) : 0;
}

} // namespace WindowGeometry
