/*
 * Writes or removes an XDG autostart entry and keeps Options\AutoRun in step with it.
 * MnuAutoRunOpt_Click stores the choice first, then writes the entry that desktopEntry builds,
 * with the program and profile paths quoted through execArgument. current reads only the setting,
 * never the file, so the two can differ after a failed write.
 */
#include "shell/AutoRun.h"

#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Version.h"

#include <QDir>
#include <QFile>

namespace {
// A path as one argument of a desktop entry's Exec line: quoted, with the characters the quoting
// reserves escaped, so blanks or "$" in the path never split it or reach a shell.
QString execArgument(const QString &path)
{
    // Example: a$b becomes a\$b here, then a\\$b after the doubling below, and the Exec value is
    // "a\\$b".
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The desktop entry format itself reads "\\" as one backslash: each escape is doubled once more.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A lone % would start a field code such as %f, which the launcher expands; %% stands for the
    // character itself.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

AutoRun::AutoRun(IniFile &settings, QString folder, QString program, QString profileHome)
    : m_settings(settings)
    , m_folder(std::move(folder))
    , m_program(std::move(program))
    , m_profileHome(std::move(profileHome))
{
}

QString AutoRun::defaultFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory rules ignore a relative value, so it falls back as if unset.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString AutoRun::entryPath() const
{
    return m_folder + QStringLiteral("/quillon.desktop");
}

int AutoRun::current() const
{
    const QString value = Keys::Options::AutoRun.get(m_settings);
    if (value == QLatin1String("0"))
        return Normal;
    if (value == QLatin1String("1"))
        return Minimized;
    // Empty, or any value other than "0" and "1", counts as off.
    return -1;
}

QString AutoRun::desktopEntry(int index) const
{
    QString sw = index == Minimized ? QStringLiteral("/Minimized") : QStringLiteral("/Normal");
    // The profile goes before the switch as an absolute path, so the entry works whatever folder
    // the session starts in.
    if (!m_profileHome.isEmpty())
        sw = QStringLiteral("--home ") + execArgument(QDir(m_profileHome).absolutePath()) + QLatin1Char(' ') + sw;
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=Starts %1 with the desktop session\n"
                          "Exec=%2 %3\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(Product::Name, execArgument(m_program), sw);
}

bool AutoRun::MnuAutoRunOpt_Click(int index)
{
    if (current() == index)
        return remove();
    Keys::Options::AutoRun.set(m_settings, QString::number(index));
    return makePrivateFolder(m_folder)
           && writeWholeFile(entryPath(), desktopEntry(index).toUtf8(), nullptr, FileAccess::SharedReadOnly);
}

bool AutoRun::remove()
{
    Keys::Options::AutoRun.set(m_settings, QString());
    // True when there was no entry to remove; false only when an existing file could not be
    // deleted.
    return !QFile::exists(entryPath()) || QFile::remove(entryPath());
}
