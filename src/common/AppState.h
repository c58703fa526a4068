#pragma once
#include "common/BusyFlag.h"
#include "common/SecretCache.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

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
    // The secrets the desktop's keyring keeps, in memory for the run.
    mutable SecretCache secrets;

    // Busy and cancel flags.
    BusyState Downloading = false;
    BusyState UpdatingItems = false;
    BusyState UpdatingSelected = false;
    bool AddingItems = false;
    bool BidImminent = false;
    bool AddRequested = false;
    // Item numbers handed over, copied or typed and added, each waiting in turn for the deferred add
    // (AddRequested), which takes the first; the item-number box serves only when none waits.
    QStringList AddQueue;
    bool UpdateRequested = false;
    bool CancelDownload = false;
    bool ManualUpdate = false;
    BusyState TZRetiming = false;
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

    // Adding items.
    int BalloonSecs = 0;     // seconds until the tray balloon is removed (the one-second tick counts down)
    QString CurrentCategory; // the category chosen in the category menu; new items go into it
    bool HttpModeLogged = false; // "Using HTTP Mode -" has been logged in this run

    // The program's time: the clock with its offset.
    QDateTime now() const;
    qint64 nowMs() const;

    void log(const QString &text) const;
    // A line for something that happened at an earlier moment (program clock, ms since the epoch).
    void logAt(const QString &text, qint64 atMs) const;
    void status(const QString &text) const;
    // Plays the sound the settings give for an event (Sounds\<event>, default the event's name) when
    // sound effects are on (Options\Sound); never waits for it.
    void playEventSound(const QString &event, int loops = 1) const;
};
