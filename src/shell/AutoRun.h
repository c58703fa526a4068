#pragma once
#include <QString>

class IniFile;

// The start with the desktop session ("Auto Run" in the File menu): an XDG autostart entry
// "quillon.desktop" in $XDG_CONFIG_HOME/autostart that starts the program with "/Normal" or
// "/Minimized" (the start-up hides the window on the latter), and Options\AutoRun ("" off, "0" normal,
// "1" minimised). A program run on a profile of its own (--home, QUILLON_HOME) starts on that profile.
class AutoRun
{
public:
    enum Choice { Normal = 0, Minimized = 1 };

    // folder: where the desktop looks for autostart entries; program: the executable to start;
    // profileHome: the profile's folder ("" for the default profile).
    AutoRun(IniFile &settings, QString folder, QString program, QString profileHome = {});

    // $XDG_CONFIG_HOME/autostart (~/.config/autostart without it).
    static QString defaultFolder();
    QString entryPath() const;

    // The chosen entry from Options\AutoRun; nothing (-1) when off.
    int current() const;
    // The menu's choice: the checked entry switches the start off, another one switches it to that.
    // The setting follows the choice even when the entry can't be written; false then (the caller says
    // so: nobody would notice until the next session).
    bool MnuAutoRunOpt_Click(int index);
    // Removes the entry and empties the setting (the uninstall).
    bool remove();

    // The entry's text for a choice.
    QString desktopEntry(int index) const;

private:
    IniFile &m_settings;
    QString m_folder;
    QString m_program;
    QString m_profileHome;
};
