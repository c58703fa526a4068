#pragma once
#include "common/BusyFlag.h"

#include <QDateTime>
#include <QString>

class Clock;
class IniFile;
class OpLog;
class Notices;
struct Paths;

// The values that the program's parts share: busy flags, the current member, locale and time-zone
// values, and the services every part uses. Owned by the application; tests build their own. The
// services are required: a part that reads the time, a setting, writes the log or shows a status text
// always has them. notices is the window's status line, sounds and message boxes (one that shows
// nothing when no window is there).
struct AppState
{
    AppState(const Paths &paths, IniFile &settings, Clock &clock, OpLog &opLog, Notices &notices)
        : paths(paths)
        , settings(settings)
        , clock(clock)
        , opLog(opLog)
        , notices(notices)
    {
    }
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    const Paths &paths;
    IniFile &settings; // the settings store QLRev12
    Clock &clock;
    OpLog &opLog;
    Notices &notices;

    // Busy and cancel flags.
    BusyState Downloading = false;
    BusyState UpdatingItems = false;
    BusyState UpdatingSelected = false;
    bool AddingItems = false;
    bool BidImminent = false;
    bool AddRequested = false;
    bool UpdateRequested = false;
    bool CancelDownload = false;
    bool ManualUpdate = false;
    BusyState TZRetiming = false;
    bool BidFormOpen = false;
    bool SignInTest = false;

    // Connection before a bid: settings loaded at start-up, and the dial state that the scheduler,
    // the dialler and the timed hang-up share.
    int ConnectTime = 5;        // minutes before the end at which the dial starts
    int HangupTime = 2;         // minutes after the end at which the connection is hung up
    int DialType = 0;           // 0 default connection, 1 dial-up entry, 2 DSL or cable, 3 dialing macro
    bool AutoDialBusy = false;  // a dial runs
    QString DialItem;           // item number of the dial
    int DialState = 0;          // 1 first tick, 0 counting down to a redial, 2 dial now
    bool DialCancel = false;    // Esc pressed during the dial
    bool AutoConnected = false; // the program opened the connection itself
    BusyState AutoDisconnecting = false;
    int HangupSecs = 0;         // seconds until the timed hang-up
    bool DialWarnSounded = false;
    int DialWarnSecs = 0;       // the last dial warning countdown shown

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

    // Adding items.
    int BalloonSecs = 0;     // seconds until the tray balloon is removed (the one-second tick counts down)
    QString CurrentCategory; // the category chosen in the category menu; new items go into it
    bool HttpModeLogged = false; // "Using HTTP Mode -" has been logged in this run

    // The program's time: the clock with its offset.
    QDateTime now() const;
    qint64 nowMs() const;

    void log(const QString &text) const;
    void status(const QString &text) const;
    // Plays the sound the settings give for an event (Sounds\<event>, default the event's name) when
    // sound effects are on (Options\Sound); never waits for it.
    void playEventSound(const QString &event, int loops = 1) const;
};
