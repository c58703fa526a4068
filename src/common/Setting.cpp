/*
 * Converts between stored setting texts and typed values, and passes reads and writes on to the
 * INI store. The Setting templates pick a parse overload by the type of the null pointer they pass
 * and a format overload by the value's type. The store wrappers at the end let the header's
 * templates work with only a forward declaration of IniFile.
 */
#include "common/Setting.h"

#include "common/IniFile.h"
#include "common/Win1252.h"

#include <cmath>

namespace SettingText {

// Words are checked first, then any number: " true " is true, "-1" and "0.5" are true, "0.0" is
// false, and "yes" gives nothing.
std::optional<bool> toBool(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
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
    // Parsing as a whole number first keeps values above 2^53 exact. The double path takes "2.5"
    // and rounds it to 2, and "3.5" to 4, under the default rounding mode. Its 9e15 limit stays
    // inside the range where doubles hold whole numbers exactly.
    const qint64 whole = t.toLongLong(&ok);
    if (ok)
        return whole;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 9.0e15)
        return std::nullopt;
    return qint64(std::nearbyint(v));
}

QString nameProblem(const QString &name)
{
    // The checks run in this order and the first problem found is returned, so "=x " is reported
    // for its "=" rather than its trailing blank.
    for (const QChar c : name) {
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('='))
            return QStringLiteral("it can't contain \"[\", \"]\" or \"=\".");
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("it can't contain line breaks, tabs or other control characters.");
    }
    if (!name.isEmpty() && (name.front().isSpace() || name.back().isSpace()))
        return QStringLiteral("it can't begin or end with a blank.");
    if (name.startsWith(QLatin1Char(';')))
        return QStringLiteral("it can't begin with \";\".");
    // A sign that the code page can't hold does not come back the same from this round trip.
    if (Win1252::toUnicode(Win1252::fromUnicode(name)) != name)
        return QStringLiteral("it can only hold Western European letters and signs.");
    return {};
}

} // namespace SettingText

std::optional<Colour> Colour::fromRgb(int red, int green, int blue)
{
    const auto in = [](int c) { return c >= 0 && c <= 255; };
    if (!in(red) || !in(green) || !in(blue))
        return std::nullopt;
    // Red sits in the low byte: red 255, green 128, blue 0 gives 255 + 128 × 256 = 33023.
    return Colour{quint32(red) | (quint32(green) << 8) | (quint32(blue) << 16)};
}

std::optional<Colour> Colour::fromNumber(qint64 number)
{
    if (number < 0 || number > qint64(Max))
        return std::nullopt;
    return Colour{quint32(number)};
}

namespace SettingForm {

std::optional<bool> parse(const QString &text, const bool *)
{
    return SettingText::toBool(text);
}

std::optional<qint64> parse(const QString &text, const qint64 *)
{
    return SettingText::toInt(text);
}

std::optional<QString> parse(const QString &text, const QString *)
{
    return text;
}

std::optional<Colour> parse(const QString &text, const Colour *)
{
    // Only whole decimal numbers: a colour is never stored with decimals.
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return Colour::fromNumber(v);
}

std::optional<Secret> parse(const QString &text, const Secret *)
{
    return Secret{text};
}

QString format(bool value, FlagText flagText)
{
    if (flagText == FlagText::TrueFalse)
        return value ? QStringLiteral("True") : QStringLiteral("False");
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString format(qint64 value, FlagText)
{
    return QString::number(value);
}

QString format(const QString &value, FlagText)
{
    return value;
}

QString format(const Colour &value, FlagText)
{
    return QString::number(value.value);
}

QString format(const Secret &value, FlagText)
{
    return value.stored;
}

QString storedText(const IniFile &settings, const QString &section, const QString &key, const QString &def)
{
    return settings.value(section, key, def);
}

bool isStored(const IniFile &settings, const QString &section, const QString &key)
{
    return settings.contains(section, key);
}

bool store(IniFile &settings, const QString &section, const QString &key, const QString &text)
{
    return settings.setValue(section, key, text);
}

bool remove(IniFile &settings, const QString &section, const QString &key)
{
    return settings.removeKey(section, key);
}

} // namespace SettingForm
