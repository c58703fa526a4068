#include "itemlist/GridColors.h"

#include "common/IniFile.h"

namespace {
void read(const IniFile *settings, const char *key, quint32 &value)
{
    bool ok = false;
    const qint64 v = settings->value(QStringLiteral("Options"), QString::fromLatin1(key)).trimmed().toLongLong(&ok);
    if (ok && v >= 0 && v <= 0xFFFFFF)
        value = quint32(v);
}
} // namespace

void GridColors::load(const IniFile *settings)
{
    *this = GridColors();
    if (!settings)
        return;
    read(settings, "ColorBid", ColorBid);
    read(settings, "ColorIntel", ColorIntel);
    read(settings, "ColorVal", ColorVal);
    read(settings, "ColorHiBid", ColorHiBid);
    read(settings, "ColorOutBid", ColorOutBid);
    read(settings, "ColorGrid", ColorGrid);
}
