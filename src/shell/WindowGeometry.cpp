#include "shell/WindowGeometry.h"

#include "common/IniFile.h"
#include "common/SettingsSections.h"
#include "shell/SettingValues.h"

#include <cmath>

namespace {
qint64 centred(qint64 screen, qint64 size)
{
    return qint64(std::nearbyint(double(screen) / 2.0 - double(size) / 2.0));
}

// The stored coordinate, or the centred one when it is missing, unreadable or puts the window off the screen.
qint64 axis(const IniFile *settings, const QString &key, qint64 screen, qint64 size)
{
    const qint64 mid = centred(screen, size);
    const auto stored = SettingValues::readInt(settings, OptionsSection, key, QString::number(mid));
    if (!stored || *stored < 0 || *stored > screen - size)
        return mid;
    return *stored;
}
} // namespace

namespace WindowGeometry {

TwipsRect loadNormal(const IniFile *settings, qint64 screenWidth, qint64 screenHeight)
{
    TwipsRect r;
    r.width = SettingValues::readInt(settings, OptionsSection, QStringLiteral("NormalWidth"),
                                     QString::number(DefaultWidth))
                  .value_or(DefaultWidth);
    r.height = SettingValues::readInt(settings, OptionsSection, QStringLiteral("NormalHeight"),
                                      QString::number(DefaultHeight))
                   .value_or(DefaultHeight);
    if (r.width <= 0)
        r.width = DefaultWidth;
    if (r.height <= 0)
        r.height = DefaultHeight;
    r.top = axis(settings, QStringLiteral("NormalTop"), screenHeight, r.height);
    r.left = axis(settings, QStringLiteral("NormalLeft"), screenWidth, r.width);
    return r;
}

void saveNormal(IniFile *settings, const TwipsRect &rect)
{
    if (!settings)
        return;
    settings->setValue(OptionsSection, QStringLiteral("NormalWidth"), QString::number(rect.width));
    settings->setValue(OptionsSection, QStringLiteral("NormalHeight"), QString::number(rect.height));
    settings->setValue(OptionsSection, QStringLiteral("NormalTop"), QString::number(rect.top));
    settings->setValue(OptionsSection, QStringLiteral("NormalLeft"), QString::number(rect.left));
}

int loadState(const IniFile *settings)
{
    const auto s = SettingValues::readInt(settings, OptionsSection, QStringLiteral("WindowState"), QStringLiteral("0"));
    return s && *s >= 0 && *s <= 2 ? int(*s) : 0;
}

void saveState(IniFile *settings, int state)
{
    if (settings)
        settings->setValue(OptionsSection, QStringLiteral("WindowState"), QString::number(state));
}

int toPixels(qint64 twips, double dpi)
{
    return int(std::lround(double(twips) * dpi / 1440.0));
}

qint64 toTwips(int pixels, double dpi)
{
    return dpi > 0 ? qint64(std::llround(double(pixels) * 1440.0 / dpi)) : 0;
}

} // namespace WindowGeometry
