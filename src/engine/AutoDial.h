#pragma once
#include "common/BusyFlag.h"
#include "dialup/DialingMacro.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

class Browser;
class DialBackend;
class IniFile;
class ItemList;
class MacroPlayer;
class Questions;
class RemainingTime;
template<class T>
class Setting;
struct Secret;
struct AppState;

// Opening a connection ahead of the bids that ask for it, and closing it again after their end: what
// the scheduler's auto-dial phase hands out, done on the system's connection manager (DialBackend).
//
// - The default connection is opened unattended (InternetAutodial).
// - A dial-up entry is dialled by a one-second state machine (SyncAutoDial) that announces each
//   attempt, retries a refused or failed dial after a pause up to Options\MaxAttempts times, gives up
//   at once on a setup or password failure, and arms the timed hang-up once connected.
// - The timed hang-up (HangupTimer) counts HangupSecs down once a second, warns over the last 30
//   seconds and then hangs up every dial-up connection.
// - The recorded dialing macro is read from "Connect.mac" and played by the platform's macro player
//   with the main window hidden meanwhile.
// - For DSL or cable the home page opens in the program's own browser window.
//
// The dial state is kept here, shared with the scheduler, which starts the dials and moves the hang-up.
// The connection type and the minutes before and after an end (Options\AutoDialType, ConnectTime,
// HangupTime) are read from the settings where they are used; the Setup dialog and the first-run
// wizard change them there. Without a connection manager, macro player or browser window the step says
// so in the operation log ("... not available") and fails.
class AutoDial : public QObject
{
    Q_OBJECT
public:
    // The connection type, as Options\AutoDialType stores it.
    enum class Type { DefaultConnection = 0, DialUpEntry = 1, DslOrCable = 2, DialingMacro = 3 };
    // The main window's connection picture, by its image number.
    enum class Phone { NotConnected = 17, Dialling = 18, Connected = 19 };
    Q_ENUM(Phone)

    // The stored connection type (a number outside the four is none of them).
    static Type type(const IniFile &settings);

    static constexpr int TickMs = 1000;
    static constexpr int HangupSettleMs = 4000; // the wait after hanging up
    static constexpr int RedialPauseMs = 2000;  // before the second try of an interrupted dial

    // browser: the program's own browser window (DSL or cable); questions: the main window hidden while
    // a macro plays.
    AutoDial(AppState &state, ItemList &items, RemainingTime &remaining, Browser &browser, Questions &questions,
             QObject *parent = nullptr);
    ~AutoDial() override;

    void setBackend(DialBackend *backend) { m_backend = backend; }
    DialBackend *backend() const { return m_backend; }
    void setMacroPlayer(MacroPlayer *player) { m_player = player; }

    // ---- What the scheduler's auto-dial phase calls ----
    // Dial type 0: opens the default connection; true when it is up.
    QCoro::Task<bool> InternetAutodial();
    void showPhone(Phone image);
    // Dial type 1: starts the dialler (DialState 1 begins a new series at the first tick).
    void startSyncAutoDial();
    // Starts the timed hang-up over HangupSecs.
    void startHangupTimer();
    // Dial type 2: the home page in the program's browser window.
    void openHomePage(const QString &url);
    // Dial type 3: reads "Connect.mac"; the number of events it holds.
    int ConnectMacroEvents();
    // Dial type 3: starts playing the macro read last, the main window hidden meanwhile when it is shown;
    // returns at once, the replay going on from the main loop.
    void PlayMacro();
    // Plays the macro read last with the main window hidden meanwhile; ends when the replay has.
    QCoro::Task<> playMacroHidden();

    // ---- The timers ----
    QCoro::Task<> SyncAutoDial_Timer();
    QCoro::Task<> HangupTimer_Timer();
    bool syncAutoDialActive() const { return m_syncTimer.isActive(); }
    bool hangupTimerActive() const { return m_hangupTimer.isActive(); }

    // ---- The main window's "Connect" and "Hangup" ----
    // Connects by the connection type: the default connection, the dial-up entry or the macro (DSL or
    // cable: nothing). The outcome of the first two goes to the status line and the log; the dial state,
    // the connection picture and the timed hang-up are left alone.
    QCoro::Task<> MnuSubConnect_Click();
    // Hangs up every dial-up connection after a second's notice; a running timed hang-up keeps running.
    QCoro::Task<> MnuSubHangup_Click();

    // Esc on the main window: cancels a running dial at the dialler's next tick, and the timed hang-up
    // at once (the connection stays up).
    void escapePressed();

    // ---- The connection manager's calls as the dialler makes them ----
    // Dials the entry of DUN\ConName with the stored credentials; a DialBackend::DialResult code
    // (SetupError when no entry is chosen).
    QCoro::Task<int> Dial_DUN();
    // Hangs up every dial-up connection, then lets the system settle for a few seconds.
    QCoro::Task<> Hangup_All();

    // "Line is Busy....", ...; "" for an interrupted dial; "Unknown Error.... - <code>" otherwise.
    static QString dialResultText(int code);
    // Whether a failed dial is worth another attempt.
    static bool retryable(int code);

    // Shorter waits for tests.
    void setTickMs(int ms);
    void setHangupSettleMs(int ms) { m_settleMs = ms; }
    void setRedialPauseMs(int ms) { m_redialPauseMs = ms; }
    void setManualPauseMs(int ms) { m_manualPauseMs = ms; }

    // Dialler state (for the status and tests).
    int DialAttemptsLeft() const { return m_attemptsLeft; }
    int RedialSecs() const { return m_redialSecs; }

    // ---- The dial state, shared with the scheduler ----
    bool AutoDialBusy = false;  // a dial runs: no other starts
    QString DialItem;           // item number of the dial
    int DialState = 0;          // 1 first tick, 0 counting down to a redial, 2 dial now
    bool DialCancel = false;    // Esc pressed during the dial
    bool AutoConnected = false; // the program opened the connection itself
    BusyState AutoDisconnecting = false;
    int HangupSecs = 0;         // seconds until the timed hang-up
    bool DialWarnSounded = false;
    int DialWarnSecs = 0;       // the last dial warning countdown shown

signals:
    void phoneChanged(AutoDial::Phone image);

private:
    void announce(bool toLog);
    QCoro::Task<> dialNow();
    QCoro::Task<> playHidden(ConnectMacro macro);
    int remainingSecsOfDialItem();
    void notAvailable(const QString &what);
    QString secret(const Setting<Secret> &key) const;

    AppState &m_state;
    ItemList &m_items;
    RemainingTime &m_remaining;
    DialBackend *m_backend = nullptr;
    MacroPlayer *m_player = nullptr;
    Browser &m_browser;
    Questions &m_questions;

    QTimer m_syncTimer;
    QTimer m_hangupTimer;
    int m_attemptsLeft = 0;
    int m_maxAttempts = 3;
    int m_redialSecs = 0;
    int m_settleMs = HangupSettleMs;
    int m_redialPauseMs = RedialPauseMs;
    int m_manualPauseMs = 1000; // the notice before a manual connect or hang-up
    std::unique_ptr<ConnectMacro> m_macro;
    QSet<QString> m_reported;
};
