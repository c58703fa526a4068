#pragma once
#include <QString>
#include <QStringList>

class IniFile;
struct AppState;

// The fourteen national sites the user can choose (settings Locale\SiteIndex 0 to 13) and what the
// choice writes into the settings section Locale.
//
// Each row has four hosts (home, search, item pages, member area). They are settings in the section
// "Hosts", keys "<code>Home", "<code>Search", "<code>Item" and "<code>Member" with the row's code
// (US, AU, CA, UK, AT, BEFR, BENL, FR, DE, IT, NL, ES, CH, TW). A host value may carry its own scheme
// and port ("http://127.0.0.1:8080"); without a scheme the address starts with "http://".
namespace SiteTable {
constexpr int SiteCount = 14;
// The settings section of every host setting, these rows' and the other hosts' (SiteHosts).
inline const QString HostsSection = QStringLiteral("Hosts");

// The setting keys of a row, in the order they are written.
const QStringList &keys();
// The row's site code as used in its host keys; "" outside 0..13.
QString code(int siteIndex);
// The host setting of a row: kind is "Home", "Search", "Item" or "Member".
QString hostKey(int siteIndex, const QString &kind);
QString defaultHost(int siteIndex, const QString &kind);
// The names the site's pages carry around the item title in their title line: "eBay" and each row's
// domain ("ebay.de"), longest first.
const QStringList &siteNames();
// Whether an address is a page of one of the rows' item hosts, by its scheme and exact host and port
// (a host setting without a scheme is HTTPS, as the program itself would fetch it).
bool isItemHostAddress(const QString &address, const IniFile *settings);
// The path and query of an item's page on an item host: "/ws/eBayISAPI.dll?ViewItem&item=<n>".
QString itemPagePath(const QString &itemNumber);
// Whether an address is the page of that very item on one of the rows' item hosts: an item host's
// address (above) whose path and query are itemPagePath(itemNumber), with nothing after them. The
// host's other pages (sign-in, search) and another item's page are not.
bool isItemPageAddress(const QString &address, const QString &itemNumber, const IniFile *settings);
// The row's eight values in the order of keys(), with the hosts read from settings (defaults when
// settings is null); empty outside 0..13.
QStringList row(int siteIndex, const IniFile *settings);
} // namespace SiteTable

// Writes the row SiteIndex (0 to 13; any other index writes nothing) into the section Locale, then
// reloads what depends on it: DayWord, HomeCurrency and the Home and Search button tips.
void Set_Site_Locale(AppState &state, int SiteIndex);

// Start-up: HomeCurrency, DayWord and the two button tips from the section Locale.
void loadSiteValues(AppState &state);
