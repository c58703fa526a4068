/*
 * Fills a GridColors from the settings. load first resets every field to its default, then lets
 * each of the six Options colours that reads successfully replace it; with no settings file every
 * default stays.
 */
#include "itemlist/GridColors.h"

#include "common/IniFile.h"
#include "common/SettingKeys.h"

namespace {
void read(const IniFile *settings, const Setting<Colour> &key, quint32 &value)
{
    // A value that can't be read gives no result, so the field keeps the default that load has
    // just restored.
    if (const auto c = key.read(*settings))
        value = c->value;
}
} // namespace

void GridColors::load(const IniFile *settings)
{
    *this = GridColors();
    if (!settings)
        return;
    read(settings, Keys::Options::ColorBid, ColorBid);
    read(settings, Keys::Options::ColorIntel, ColorIntel);
    read(settings, Keys::Options::ColorVal, ColorVal);
    read(settings, Keys::Options::ColorHiBid, ColorHiBid);
    read(settings, Keys::Options::ColorOutBid, ColorOutBid);
    read(settings, Keys::Options::ColorGrid, ColorGrid);
}
