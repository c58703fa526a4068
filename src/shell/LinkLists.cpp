/*
 * Keeps the Links and Searches lists as keys of their settings sections, picked by section(). The
 * default search is a name stored in Options\DefaultSearch; remove keeps it in step, and
 * searchButtonPage uses it.
 */
#include "shell/LinkLists.h"

#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "net/SiteTable.h"

#include <algorithm>

namespace {
const SettingSection<QString> &section(LinkLists::Kind kind)
{
    return kind == LinkLists::Link ? Keys::Links : Keys::Searches;
}
} // namespace

LinkLists::LinkLists(IniFile &settings) : m_settings(settings) {}

QStringList LinkLists::names(Kind kind) const
{
    QStringList list = m_settings.keys(section(kind).name());
    // stable_sort with a case-insensitive compare keeps names that differ only in case in the
    // order the settings returned them.
    std::stable_sort(list.begin(), list.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return list;
}

QString LinkLists::address(Kind kind, const QString &name) const
{
    return section(kind)[name].get(m_settings);
}

QString LinkLists::add(Kind kind, const QString &name, const QString &url)
{
    // Both emptiness checks come before nameProblem, so an empty entry gets this fixed message
    // rather than the name check's.
    if (url.isEmpty() || name.isEmpty())
        return QStringLiteral("Missing URL or Name!");
    const QString problem = SettingText::nameProblem(name);
    if (!problem.isEmpty())
        return QStringLiteral("The name \"") + name + QStringLiteral("\" can't be used: ") + problem + QLatin1Char('.');
    // The address is stored as given, and an existing key with this name is overwritten.
    section(kind)[name].setText(m_settings, url);
    return {};
}

void LinkLists::remove(Kind kind, const QString &name)
{
    section(kind)[name].remove(m_settings);
    // Only a Search removal touches the default, so removing a Link with the default search's name
    // leaves the default alone.
    if (kind == Search && defaultSearch() == name)
        Keys::Options::DefaultSearch.set(m_settings, QString());
}

QString LinkLists::removeQuestion(Kind kind, const QString &name)
{
    return (kind == Link ? QStringLiteral("Delete Link \"") : QStringLiteral("Delete Search \"")) + name
           + QStringLiteral("\" ?");
}

QString LinkLists::removeTitle(Kind kind)
{
    return kind == Link ? QStringLiteral("Delete Link") : QStringLiteral("Delete Search Name");
}

QString LinkLists::defaultSearch() const
{
    return Keys::Options::DefaultSearch.get(m_settings);
}

void LinkLists::chooseDefault(const QString &name)
{
    // Choosing the current default again turns it off by storing an empty name.
    Keys::Options::DefaultSearch.set(m_settings, name == defaultSearch() ? QString() : name);
}

QString LinkLists::searchButtonPage(bool altBrowser) const
{
    // A missing address (the site's search page, or a default whose entry is gone) is the US home page.
    const QString usHome = SiteTable::row(0, &m_settings).value(0);
    const QString chosen = defaultSearch();
    // The alternate browser always gets the locale's search page, even when a default search is
    // chosen. Each lookup falls back to usHome when its key is not stored.
    if (altBrowser || chosen.isEmpty())
        return Keys::Locale::SearchURL.getOr(m_settings, usHome);
    // A chosen default whose Searches entry has since been removed also lands on usHome.
    return Keys::Searches[chosen].getOr(m_settings, usHome);
}
