/*
 * Applies the first-run wizard's choices to the settings. autoDialTypeFor turns a wizard option
 * into a connection type. siteForLocale and siteToStore pick a site for a locale through a fixed
 * table. finish stores the account, the initial settings and that site in one pass, and takeHosts
 * copies host entries from a given INI file into the settings.
 */
#include "settings/FirstRunSetup.h"

#include "common/AppState.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/Version.h"
#include "net/SiteTable.h"
#include "settings/MemberAccounts.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A Windows locale identifier and the locale it stands for, by position in the wizard's list.
struct LocaleSite
{
    int lcid;
    const char *name;
    int site;
};

// siteForLocale matches only the name column and does not read lcid here; rows may share a site,
// as the three Swiss ones share 12.
const LocaleSite localeSites[] = {
    {1033, "en_US", 0},  {3081, "en_AU", 1},  {4105, "en_CA", 2},  {2057, "en_GB", 3},
    {3079, "de_AT", 4},  {2060, "fr_BE", 5},  {2067, "nl_BE", 6},  {1036, "fr_FR", 7},
    {1031, "de_DE", 8},  {1040, "it_IT", 9},  {1043, "nl_NL", 10}, {3082, "es_ES", 11},
    // Switzerland: its German, French and Italian locales.
    {2055, "de_CH", 12}, {4108, "fr_CH", 12}, {2064, "it_CH", 12},
};

} // namespace

namespace FirstRunSetup {

// DialUpDefault gives 0 and DialUpEntry gives 1; DslOrCable and any unknown option give 2.
int autoDialTypeFor(int option)
{
    switch (option) {
    case DialUpDefault: return 0;
    case DialUpEntry: return 1;
    default: return 2;
    }
}

std::optional<int> siteForLocale(const QLocale &locale)
{
    // QLocale::name() joins language and territory, so the exact compare matches de_DE but not
    // de_LU or a bare language.
    const QString name = locale.name();
    for (const LocaleSite &l : localeSites)
        if (name == QLatin1String(l.name))
            return l.site;
    return std::nullopt;
}

QString countryName(const QLocale &locale)
{
    return QLocale::territoryToString(locale.territory());
}

int siteToStore(const IniFile &settings, const QLocale &locale)
{
    // The locale's own site wins, else the stored SiteIndex is kept, and either is forced to 0
    // when out of range: de_CH gives 12, pt_BR with 3 stored gives 3, and a stored -1 gives 0.
    const int site = int(siteForLocale(locale).value_or(Keys::Locale::SiteIndex.get(settings)));
    return site >= 0 && site < SiteTable::SiteCount ? site : 0;
}

QString siteName(int siteIndex)
{
    static const char *const names[SiteTable::SiteCount] = {
        "eBay US",          "eBay Australia", "eBay Canada",      "eBay United Kingdom", "eBay Austria",
        "eBay Belgium-French", "eBay Belgium-Dutch", "eBay France", "eBay Germany", "eBay Italy",
        "eBay Netherlands", "eBay Spain",     "eBay Switzerland", "eBay Taiwan"};
    return siteIndex >= 0 && siteIndex < SiteTable::SiteCount ? QString::fromLatin1(names[siteIndex]) : QString();
}

Finished finish(AppState &state, const Choices &choices, const QLocale &locale,
                const std::function<void()> &registerMenuExt)
{
    using namespace Keys;
    IniFile &s = state.settings;
    Finished done;

    // The name is lower-cased before both the check and the store, so UserID and LastUser get the
    // same form that the password was stored under.
    if (!choices.withoutAccount) {
        const QString member = choices.member.toLower();
        done.problem = MemberAccounts::checkPass(member, choices.password, choices.confirm);
        // A failed store becomes a problem too; with any problem the account is left out, but the
        // rest of finish still runs and the caller reads done.problem.
        if (done.problem.isEmpty() && !MemberAccounts::storePassword(state, member, choices.password))
            done.problem = QStringLiteral("The password could not be stored protected.");
        if (done.problem.isEmpty()) {
            state.UserID = member;
            Options::LastUser.set(s, member);
            done.accountStored = true;
            done.member = member;
        }
    }

    Options::AutoDialType.set(s, autoDialTypeFor(choices.connection));

    Keys::Categories[DefaultCategory].set(s, true);
    makePrivateFolder(state.paths.data(QStringLiteral("Saved Items")));

    Options::Sound.set(s, true);
    Options::ClockSet.set(s, true);
    Options::AutoComment.set(s, true);
    Options::AEType.set(s, 0);
    Options::AutoUpdateOpt.set(s, 1);
    Options::ManualOption.set(s, 1);
    Options::AlarmValues.set(s, 1284); // an alarm 5 minutes before the end, and the end alarm
    Options::BidsPendWarning.set(s, true);
    Remote::AuthReq.set(s, true);
    Options::ChkUpdates.set(s, true);
    Options::InstallVersion.set(s, Product::Version);
    Options::InstallRevision.set(s, Product::Revision);
    for (const QString &event : Keys::Sounds::events())
        Keys::Sounds::of(event).set(s, event);

    // A setup the user skipped (no account) leaves the browsers' folders alone.
    if (registerMenuExt && !choices.withoutAccount)
        registerMenuExt();

    // Set_Site_Locale is called only after SiteIndex holds the same index.
    done.siteIndex = siteToStore(s, locale);
    Locale::SiteIndex.set(s, done.siteIndex);
    Set_Site_Locale(state, done.siteIndex);
    return done;
}

int takeHosts(IniFile &settings, const QString &file)
{
    // An empty path, or one that is not a regular file, takes nothing and returns 0.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return 0;
    const IniFile given(file);
    const QString hosts = QStringLiteral("Hosts");
    int taken = 0;
    for (const QString &key : given.keys(hosts))
        taken += settings.setValue(hosts, key, given.value(hosts, key)) ? 1 : 0;
    // The update server is a host too: the start-up version check asks it.
    const QString updateServer = Keys::Options::UpdateServer.get(given);
    if (!updateServer.isEmpty())
        taken += Keys::Options::UpdateServer.set(settings, updateServer) ? 1 : 0;
    return taken;
}

} // namespace FirstRunSetup
