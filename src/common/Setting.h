#pragma once
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

class IniFile;

// One key of the settings store QLRev12, declared once with its section, name, value form and the
// default a reader gets when the key is missing (common/SettingKeys.h holds every declaration). A
// reader asks for the key where it uses it, each time; an editor writes it the moment it changes.
//
//   Keys::Options::ConnectTime.get(settings)       the value, or the default when missing or unreadable
//   Keys::Options::ConnectTime.read(settings)      nothing when the stored text does not convert, so the
//                                                  reading step can be skipped and its variable kept
//   Keys::Options::ConnectTime.set(settings, 10)   stored as "10"
//
// Value forms and their stored text:
//   bool     a flag: "1" / "0" (or "True" / "False" for the debug switches); read as "True"/"False" in any
//            letter case or a number, non-zero on
//   qint64   an index or number: decimal digits; a stored number with decimals is rounded half to even
//   QString  text as typed
//   Colour   a Windows colour value red + 256 × green + 65536 × blue, as decimal text (0 to 16777215)
//   Secret   a password in the protected form only (net/PasswordStore reads and stores it)

// Conversions of stored texts, shared by every reader.
namespace SettingText {
// "True"/"False" in any letter case, or a number (non-zero is true, so "1" and "-1" are true).
std::optional<bool> toBool(const QString &text);
// A whole number, or a number with decimals rounded half to even.
std::optional<qint64> toInt(const QString &text);
// Why a text can't be a section or key name of the store ("" when it can): a line break or other
// control character, "[", "]" or "=", a ";" at its start, a blank at either end, or a sign that the
// store's code page (Windows-1252) can't hold. The reason reads "it can't ...".
QString nameProblem(const QString &name);
} // namespace SettingText

// A grid colour as the settings keep it.
struct Colour
{
    static constexpr quint32 Max = 0xFFFFFF;
    quint32 value = 0;
    bool operator==(const Colour &) const = default;
    // From red, green and blue (each 0 to 255); nothing when one is outside.
    static std::optional<Colour> fromRgb(int red, int green, int blue);
    // From a stored or typed number; nothing outside 0 to 16777215.
    static std::optional<Colour> fromNumber(qint64 number);
    int red() const { return int(value & 0xFF); }
    int green() const { return int((value >> 8) & 0xFF); }
    int blue() const { return int((value >> 16) & 0xFF); }
};

// A secret as the store keeps it (its protected form). Only the password store turns it into the
// plain text, just before use.
struct Secret
{
    QString stored;
    bool operator==(const Secret &) const = default;
};

enum class FlagText { OneZero, TrueFalse };

namespace SettingForm {
std::optional<bool> parse(const QString &text, const bool *);
std::optional<qint64> parse(const QString &text, const qint64 *);
std::optional<QString> parse(const QString &text, const QString *);
std::optional<Colour> parse(const QString &text, const Colour *);
std::optional<Secret> parse(const QString &text, const Secret *);
QString format(bool value, FlagText flagText);
QString format(qint64 value, FlagText);
QString format(const QString &value, FlagText);
QString format(const Colour &value, FlagText);
QString format(const Secret &value, FlagText);

QString storedText(const IniFile &settings, const QString &section, const QString &key, const QString &def);
bool isStored(const IniFile &settings, const QString &section, const QString &key);
bool store(IniFile &settings, const QString &section, const QString &key, const QString &text);
bool remove(IniFile &settings, const QString &section, const QString &key);
} // namespace SettingForm

template<class T>
class Setting
{
public:
    Setting(QString section, QString key, T def, FlagText flagText = FlagText::OneZero)
        : m_section(std::move(section))
        , m_key(std::move(key))
        , m_default(std::move(def))
        , m_flagText(flagText)
    {
    }

    const QString &section() const { return m_section; }
    const QString &key() const { return m_key; }
    const T &defaultValue() const { return m_default; }

    // The same key with another default: for the readers whose own default the key's table names.
    Setting withDefault(T def) const { return Setting(m_section, m_key, std::move(def), m_flagText); }

    // The stored text; the default's text when the key is missing.
    QString text(const IniFile &settings) const
    {
        return SettingForm::storedText(settings, m_section, m_key, SettingForm::format(m_default, m_flagText));
    }
    // The stored value converted (the default when missing); nothing when the stored text does not
    // convert.
    std::optional<T> read(const IniFile &settings) const
    {
        return SettingForm::parse(text(settings), static_cast<const T *>(nullptr));
    }
    // The value; the default when the key is missing or does not convert.
    T get(const IniFile &settings) const { return read(settings).value_or(m_default); }
    // As get(), with a default worked out by the caller where the table says so (the site addresses).
    T getOr(const IniFile &settings, const T &fallback) const
    {
        if (!isStored(settings))
            return fallback;
        return read(settings).value_or(fallback);
    }

    bool isStored(const IniFile &settings) const { return SettingForm::isStored(settings, m_section, m_key); }
    bool set(IniFile &settings, const T &value) const
    {
        return SettingForm::store(settings, m_section, m_key, SettingForm::format(value, m_flagText));
    }
    // The text as typed (a number box's text, kept as typed).
    bool setText(IniFile &settings, const QString &text) const
    {
        return SettingForm::store(settings, m_section, m_key, text);
    }
    bool remove(IniFile &settings) const { return SettingForm::remove(settings, m_section, m_key); }

private:
    QString m_section;
    QString m_key;
    T m_default;
    FlagText m_flagText;
};

// A section whose keys are named at run time (a member ID in Users, a category, a sound event), each
// with the same form and default.
template<class T>
class SettingSection
{
public:
    SettingSection(QString section, T def)
        : m_section(std::move(section))
        , m_default(std::move(def))
    {
    }
    const QString &name() const { return m_section; }
    Setting<T> operator[](const QString &key) const { return Setting<T>(m_section, key, m_default); }

private:
    QString m_section;
    T m_default;
};

// A key of the member's own section (the section is named by the member ID).
template<class T>
class MemberSetting
{
public:
    MemberSetting(QString key, T def)
        : m_key(std::move(key))
        , m_default(std::move(def))
    {
    }
    const QString &key() const { return m_key; }
    Setting<T> of(const QString &member) const { return Setting<T>(member, m_key, m_default); }

private:
    QString m_key;
    T m_default;
};
