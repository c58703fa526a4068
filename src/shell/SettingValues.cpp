/*
 * Turns stored setting text into a bool or an integer, giving no value when the text does not
 * convert. The read functions fetch the text with its default, or take the default alone when
 * settings is null, and then convert it.
 */
#include "shell/SettingValues.h"

#include "common/IniFile.h"

#include <cmath>

namespace SettingValues {

std::optional<bool> toBool(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Any other text falls back to a number, so "0.0" is false and "2.5" is true.
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v != 0;
}

std::optional<qint64> toInt(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 whole = t.toLongLong(&ok);
    if (ok)
        return whole;
    // Decimals are tried only when the whole-number parse fails. Values beyond 9e15, infinities
    // and NaN give no value. In the default rounding mode, nearbyint turns "2.5" into 2 and "3.5"
    // into 4.
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 9.0e15)
        return std::nullopt;
    return qint64(std::nearbyint(v));
}

QString readText(const IniFile *settings, const QString &section, const QString &key, const QString &def)
{
    return settings ? settings->value(section, key, def) : def;
}

std::optional<bool> readBool(const IniFile *settings, const QString &section, const QString &key, const QString &def)
{
    return toBool(readText(settings, section, key, def));
}

std::optional<qint64> readInt(const IniFile *settings, const QString &section, const QString &key, const QString &def)
{
    return toInt(readText(settings, section, key, def));
}

} // namespace SettingValues
