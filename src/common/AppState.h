#pragma once
#include <QString>

class Clock;
class IniFile;
class OpLog;
class UiHooks;
struct Paths;

// The values that the program's parts share: busy flags, the current member, locale and time-zone
// values, and the services every part uses. Owned by the application; tests build their own.
struct AppState
{
    const Paths *paths = nullptr;
    IniFile *settings = nullptr; // the settings store QLRev12
    Clock *clock = nullptr;
    OpLog *opLog = nullptr;
    UiHooks *ui = nullptr;

    // Busy and cancel flags.
    bool Downloading = false;
    bool UpdatingItems = false;
    bool UpdatingSelected = false;
    bool AddingItems = false;
    bool BidImminent = false;
    bool AddRequested = false;
    bool UpdateRequested = false;
    bool CancelDownload = false;
    bool ManualUpdate = false;
    bool TZRetiming = false;
    bool BidFormOpen = false;
    bool SignInTest = false;

    // Current member and debug switches.
    QString UserID;
    bool DebugMode = false;

    // Locale and time-zone values, filled at start-up.
    int DateOrder = 0;
    QString DecimalSep = QStringLiteral(".");
    QString ThousandsSep = QStringLiteral(",");
    QString ShortDateFmt = QStringLiteral("M/d/yyyy");
    int HourFormat = 2;
    double TZOffsetHours = 0;
    QString TimeZoneName;
    int TZState = 0; // 0 zone without daylight saving, 1 standard time, 2 daylight time
    int TZBias = 0;  // minutes: UTC = local standard time + TZBias

    // The chosen site's values (settings section Locale), loaded at start-up and on a site change.
    QString HomeCurrency = QStringLiteral("US");
    QString DayWord = QStringLiteral("Day");
    QString HomeButtonTip = QStringLiteral("eBay Home");
    QString SearchButtonTip = QStringLiteral("eBay Search");

    void log(const QString &text) const;
    void status(const QString &text) const;
};
