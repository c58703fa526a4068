#pragma once
#include <QString>
#include <QStringList>

class IniFile;

// The user's two lists of named web addresses behind the "Links" and "Searches" menus: each entry is
// one key of its settings section (name = address), and one search may be the default of the toolbar's
// search button (Options\DefaultSearch). The menus show the names sorted without regard to letter case.
class LinkLists
{
public:
    enum Kind { Link, Search };

    explicit LinkLists(IniFile &settings);

    // The names of a list in menu order (ascending, letter case ignored).
    QStringList names(Kind kind) const;
    QString address(Kind kind, const QString &name) const;

    // Stores name = address exactly as typed; a name already there gets the new address. Returns the
    // message that refuses it ("" when stored): an empty address or name, or a name the settings store
    // can't hold as a key (it would be cut or split on the next read).
    QString add(Kind kind, const QString &name, const QString &url);
    // Removes an entry; a removed default search leaves no default.
    void remove(Kind kind, const QString &name);
    // The question and title of a removal.
    static QString removeQuestion(Kind kind, const QString &name);
    static QString removeTitle(Kind kind);

    // The default search's name ("" none). Choosing the default makes it the default, or, when it
    // already is, leaves no default.
    QString defaultSearch() const;
    void chooseDefault(const QString &name);

    // The page of the toolbar's search button: the site's search page with the alternate browser,
    // else the default search's address when one is chosen.
    QString searchButtonPage(bool altBrowser) const;

private:
    IniFile &m_settings;
};
