#include "settings/SetupLoad.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "mail/RemoteControl.h"
#include "net/SiteTable.h"
#include "settings/SetupRules.h"
#include "shell/ClockFormat.h"
#include "shell/ShellState.h"

namespace {

// A handler stores the value its control shows; a value stored already in that form is not written again.
template<class T>
void store(IniFile &s, const Setting<T> &key, const T &value)
{
    if (!key.isStored(s) || key.text(s) != SettingForm::format(value, FlagText::OneZero))
        key.set(s, value);
}

// A check box designed clear: shown ticked, its handler stores "1".
void tickedStoresOne(IniFile &s, const Setting<bool> &key)
{
    if (key.read(s).value_or(false))
        store(s, key, true);
}

} // namespace

namespace SetupLoad {

Loaded storeLoadValues(AppState &state, ShellState &shell, const QString &member)
{
    IniFile &s = state.settings;
    using namespace Keys;

    // Connections tab: the stored type is chosen again.
    if (const auto type = Options::AutoDialType.read(s); type && *type >= 0 && *type <= 3)
        store(s, Options::AutoDialType, *type);

    // Users tab: the stored site is chosen again, which writes its row.
    if (const auto site = Locale::SiteIndex.read(s); site && *site >= 0 && *site < SiteTable::SiteCount) {
        store(s, Locale::SiteIndex, *site);
        Set_Site_Locale(state, int(*site));
    }

    // Auto Update and Options tabs.
    for (const Setting<bool> *key : {&Options::AutoUpdateSync, &Options::AutoUpdateStart, &Options::Sound,
                                     &Options::AltBrowser, &Options::ClockSet, &Options::Taskbar, &Options::AdultLogin})
        tickedStoresOne(s, *key);
    tickedStoresOne(s, Options::BidsPendWarningInSetup);
    if (Options::AutoAdd.read(s).value_or(false)) {
        store(s, Options::AutoAdd, true);
        shell.AutoAddOn = true;
    }
    if (Options::ChkUpdates.withDefault(false).text(s).isEmpty())
        Options::ChkUpdates.set(s, true);
    else
        tickedStoresOne(s, Options::ChkUpdates);
    if (const auto secs = Locale::ShowSecs.read(s); secs && !*secs) {
        store(s, Locale::ShowSecs, false);
        ClockFormat::optTimeFormat_Click(state, shell, int(Locale::TimeFormat.get(s)));
    }

    // Remote tab.
    if (!member.isEmpty()) {
        for (int i = 0; i < 3; ++i) {
            tickedStoresOne(s, Member::EmailEn(i).of(member));
            tickedStoresOne(s, Member::EmailVer(i).of(member));
        }
        tickedStoresOne(s, Member::EmailAutoOutBid.of(member));
    }
    store(s, Remote::ActPOP3Port, Remote::ActPOP3Port.get(s));
    store(s, Remote::ActSMTPPort, Remote::ActSMTPPort.get(s));
    tickedStoresOne(s, Remote::AuthReq);
    const SetupRules::Interval interval = SetupRules::interval(Remote::EmailChkInterval.get(s));
    if (interval.action == SetupRules::Interval::Action::Store)
        store(s, Remote::EmailChkInterval, interval.text);
    tickedStoresOne(s, Remote::ValidEM);

    Loaded loaded;
    loaded.remoteAccountOk = RemoteControl::accountComplete(s);
    if (!loaded.remoteAccountOk)
        store(s, Remote::EnableRem, false);
    else if (const auto on = Remote::EnableRem.read(s))
        store(s, Remote::EnableRem, *on);
    return loaded;
}

} // namespace SetupLoad
