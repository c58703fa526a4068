#pragma once
#include <QString>
#include <QtGlobal>

#include <optional>

class IniFile;

// Reading settings the way the start-up reads them: a stored text is converted, and a text that does
// not convert gives no value, so the step that wanted it is skipped.
namespace SettingValues {

// "True"/"False" in any letter case, or a number (non-zero is true, so "1" and "-1" are true).
std::optional<bool> toBool(const QString &text);
// A whole number, or a number with decimals rounded half to even (geometry was once stored that way).
std::optional<qint64> toInt(const QString &text);

// The setting as text with its default, then converted.
std::optional<bool> readBool(const IniFile *settings, const QString &section, const QString &key, const QString &def);
std::optional<qint64> readInt(const IniFile *settings, const QString &section, const QString &key, const QString &def);
QString readText(const IniFile *settings, const QString &section, const QString &key, const QString &def);

} // namespace SettingValues
