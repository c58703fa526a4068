#pragma once
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

class IniFile;
struct AppState;
class IniFile;

// What the first-run wizard stores when the user presses Finish, without its window: the first member
// account, the connection type, the default category, the "Saved Items" folder, the initial settings
// and the site of the user's locale. The wizard and scripts/run's demo profile both make a new profile
// through finish(), so the demo holds what a real first start holds.
namespace FirstRunSetup {

// The wizard's connection options and the connection type each one stores (Options\AutoDialType).
enum ConnectionOption { DslOrCable = 0, DialUpDefault = 1, DialUpEntry = 2 };
int autoDialTypeFor(int option);

// The site a user locale chooses (the wizard's list of Windows locale identifiers: 1033 US, 3081
// Australia, 4105 Canada, 2057 United Kingdom, 3079 Austria, 2060 Belgium-French, 2067 Belgium-Dutch,
// 1036 France, 1031 Germany, 1040 Italy, 1043 Netherlands, 3082 Spain, and the Swiss German, French and
// Italian locales for Switzerland; Taiwan is never chosen). Nothing for any other locale.
std::optional<int> siteForLocale(const QLocale &locale);
// The locale's country in English ("United States").
QString countryName(const QLocale &locale);
// The site Finish stores for the locale: the locale's own, else the one chosen already (0, US, on a
// first start).
int siteToStore(const IniFile &settings, const QLocale &locale);
// The site's name as Setup lists it ("eBay US"); "" outside 0..13.
QString siteName(int siteIndex);

struct Choices
{
    QString member;   // as typed; stored in lower case
    QString password;
    QString confirm;
    int connection = DslOrCable;
    // The user finished without a complete account (and said so): no account is stored.
    bool withoutAccount = false;
};

struct Finished
{
    bool accountStored = false;
    QString member;    // the member made current ("" none)
    int siteIndex = 0;
    QString problem;   // why the account was not stored, when it was asked for
};

// The steps of Finish: the account (its password protected) made current and the member of the next
// start; the connection type; Categories\General "1"; the "Saved Items"
// folder; the initial settings (sounds on, clock set on, comment after add, remaining times shown,
// refreshes of the current category, the alarm word 1284, a warning on exit while bids are pending, SMTP
// sign-in, the update check, the installed version, every sound event with its own wave file); the
// browser's context-menu entry when registerMenuExt is given and the account was set up; then the site of the locale (the current
// one kept when the locale has none) with its row of section Locale. The installed version marks the
// profile as set up: until it is stored, every start is a first one (AppCore::isFirstRun).
Finished finish(AppState &state, const Choices &choices, const QLocale &locale,
                const std::function<void()> &registerMenuExt = {});

// The site hosts a first start is given from outside its settings (scripts/run's first-start mode puts
// the simulated site's in $QUILLON_HOSTS, for a profile made afresh): the keys of section Hosts of that
// INI file and its update server (Options\UpdateServer), copied into the settings. Nothing without a
// file. The number of keys taken.
int takeHosts(IniFile &settings, const QString &file);

} // namespace FirstRunSetup
