#include "shell/MainLoad.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/LocaleValues.h"
#include "common/OpLog.h"
#include "common/SettingKeys.h"
#include "common/Version.h"
#include "net/CookieJar.h"
#include "net/SiteTable.h"
#include "shell/AppCore.h"
#include "shell/ClockFormat.h"

#include <QDir>

namespace {
void readInt(const IniFile &s, const Setting<qint64> &key, int &into)
{
    if (const auto v = key.read(s))
        into = int(*v);
}
} // namespace

namespace MainLoad {

bool loadUser(AppCore &core)
{
    AppState &state = core.state();
    state.UserID = Keys::Options::LastUser.get(core.settings());
    return !state.UserID.isEmpty() && Keys::LogIn[state.UserID].text(core.settings()) == QLatin1String("1");
}

bool loadDebugMode(AppCore &core)
{
    AppState &state = core.state();
    if (Keys::Debug::NonSession.get(core.settings())) {
        QDir().mkpath(core.paths().data(QStringLiteral("Debug")));
        state.DebugMode = true;
    } else {
        core.jar().clear();
    }
    return state.DebugMode;
}

void defaultRefresh(AppCore &core)
{
    const Setting<qint64> &refresh = Keys::Options::Refresh;
    if (!refresh.isStored(core.settings()) || refresh.text(core.settings()).isEmpty())
        refresh.set(core.settings(), Keys::Options::RefreshAtStartUp);
}

void loadDialValues(AppCore &core)
{
    const IniFile &s = core.settings();
    AppState &state = core.state();
    readInt(s, Keys::Options::AutoDialType, state.DialType);
    readInt(s, Keys::Options::ConnectTime, state.ConnectTime);
    readInt(s, Keys::Options::HangupTime, state.HangupTime);
}

QString refreshButtonTip(const IniFile &settings, const QString &current)
{
    if (Keys::Options::ManualOption.text(settings) == QLatin1String("0"))
        return QStringLiteral("Update All Auction Items");
    const QString opt = Keys::Options::AutoUpdateOpt.text(settings);
    if (opt == QLatin1String("0"))
        return QStringLiteral("Update All Auction Items");
    if (opt == QLatin1String("1"))
        return QStringLiteral("Update All Current Category Items");
    if (opt == QLatin1String("2"))
        return QStringLiteral("Update Selected Auction Item");
    return current;
}

QString clockButtonTip(const IniFile &settings)
{
    return Keys::Options::TimeSync.text(settings) == QLatin1String("0")
               ? QStringLiteral("Synchronize Clock to NIST")
               : QStringLiteral("Synchronize Clock to eBay");
}

bool openOperationLog(AppCore &core)
{
    return core.opLog().open(core.paths().data(QStringLiteral("OperationLog.txt")));
}

void ensureSavedItems(AppCore &core)
{
    QDir().mkpath(core.paths().data(QStringLiteral("Saved Items")));
}

void loadLocale(AppCore &core)
{
    loadLocaleValues(core.state());
    loadSiteValues(core.state());
}

void loadClockFormat(AppCore &core)
{
    const auto index = Keys::Locale::TimeFormat.read(core.settings());
    if (index)
        ClockFormat::optTimeFormat_Click(core.state(), core.shell(), int(*index));
}

QString startLine(const QString &osName, const QString &zoneName)
{
    return QStringLiteral("Program Started - ") + Product::Version + QStringLiteral(" - Rev: ") + Product::Revision
           + QStringLiteral(" - ") + osName + QStringLiteral(" - ") + zoneName;
}

} // namespace MainLoad
