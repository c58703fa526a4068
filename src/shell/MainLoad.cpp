#include "shell/MainLoad.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/LocaleValues.h"
#include "common/OpLog.h"
#include "common/Version.h"
#include "net/CookieJar.h"
#include "net/SiteTable.h"
#include "shell/AppCore.h"
#include "shell/ClockFormat.h"
#include "shell/SettingValues.h"

#include <QDir>

namespace {
const QString Options = QStringLiteral("Options");

void readInt(const IniFile &s, const QString &key, const QString &def, int &into)
{
    if (const auto v = SettingValues::readInt(&s, Options, key, def))
        into = int(*v);
}
} // namespace

namespace MainLoad {

bool loadUser(AppCore &core)
{
    AppState &state = core.state();
    state.UserID = core.settings().value(Options, QStringLiteral("LastUser"));
    return !state.UserID.isEmpty()
           && core.settings().value(QStringLiteral("LogIn"), state.UserID, QStringLiteral("0")) == QLatin1String("1");
}

bool loadDebugMode(AppCore &core)
{
    AppState &state = core.state();
    const auto debug = SettingValues::readBool(&core.settings(), QStringLiteral("Debug"), QStringLiteral("NonSession"),
                                               QStringLiteral("False"));
    if (debug && *debug) {
        QDir().mkpath(core.paths().data(QStringLiteral("Debug")));
        state.DebugMode = true;
    } else {
        core.jar().clear();
    }
    return state.DebugMode;
}

void defaultRefresh(AppCore &core)
{
    if (core.settings().value(Options, QStringLiteral("Refresh")).isEmpty())
        core.settings().setValue(Options, QStringLiteral("Refresh"), QStringLiteral("60"));
}

void loadDialValues(AppCore &core)
{
    const IniFile &s = core.settings();
    AppState &state = core.state();
    readInt(s, QStringLiteral("AutoDialType"), QStringLiteral("0"), state.DialType);
    readInt(s, QStringLiteral("ConnectTime"), QStringLiteral("5"), state.ConnectTime);
    readInt(s, QStringLiteral("HangupTime"), QStringLiteral("2"), state.HangupTime);
}

QString refreshButtonTip(const IniFile &settings, const QString &current)
{
    if (settings.value(Options, QStringLiteral("ManualOption"), QStringLiteral("0")) == QLatin1String("0"))
        return QStringLiteral("Update All Auction Items");
    const QString opt = settings.value(Options, QStringLiteral("AutoUpdateOpt"), QStringLiteral("0"));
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
    return settings.value(Options, QStringLiteral("TimeSync"), QStringLiteral("0")) == QLatin1String("0")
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
    const auto index = SettingValues::readInt(&core.settings(), QStringLiteral("Locale"), QStringLiteral("TimeFormat"),
                                              QStringLiteral("0"));
    if (index)
        ClockFormat::optTimeFormat_Click(core.state(), core.shell(), int(*index));
}

QString startLine(const QString &osName, const QString &zoneName)
{
    return QStringLiteral("Program Started - ") + Product::Version + QStringLiteral(" - Rev: ") + Product::Revision
           + QStringLiteral(" - ") + osName + QStringLiteral(" - ") + zoneName;
}

} // namespace MainLoad
