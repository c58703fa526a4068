/*
 * Handles the program's connections: a dial-up entry is dialled by a one-second state machine that
 * retries failed dials, and a timed hang-up countdown follows a connect. It also opens the default
 * connection, opens the home page and plays a recorded dialing macro, each through an optional
 * backend, macro player or browser window. The sync timer drives SyncAutoDial_Timer, which dials
 * through dialNow and Dial_DUN. A connect there arms the hang-up timer, whose tick calls
 * Hangup_All at zero. Callers set the public dial fields (AutoDialBusy, DialState, DialItem,
 * DialCancel, HangupSecs) before startSyncAutoDial or startHangupTimer, and the ticks read and
 * change them.
 */
#include "engine/AutoDial.h"

#include "common/AppState.h"
#include "common/BusyFlag.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "core/ItemList.h"
#include "core/RemainingTime.h"
#include "dialup/DialBackend.h"
#include "dialup/DialingMacro.h"
#include "net/PasswordStore.h"

#include <QPointer>

namespace {
const QString kEstablished = QStringLiteral("Connection Established....");
const QString kQuitting = QStringLiteral("Failed to Connect....  Quiting....");

} // namespace

AutoDial::AutoDial(AppState &state, ItemList &items, RemainingTime &remaining, Browser &browser,
                   Questions &questions, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_items(items)
    , m_remaining(remaining)
    , m_browser(browser)
    , m_questions(questions)
{
    // Both timers tick at the same rate; setTickMs changes them together.
    for (QTimer *t : {&m_syncTimer, &m_hangupTimer})
        t->setInterval(TickMs);
    // The slots are coroutines and the task each timeout returns is dropped, so a tick that awaits
    // carries on later from the event loop.
    connect(&m_syncTimer, &QTimer::timeout, this, &AutoDial::SyncAutoDial_Timer);
    connect(&m_hangupTimer, &QTimer::timeout, this, &AutoDial::HangupTimer_Timer);
}

AutoDial::~AutoDial() = default;

AutoDial::Type AutoDial::type(const IniFile &settings)
{
    const qint64 stored = Keys::Options::AutoDialType.get(settings);
    // A number that no type has stays one: every caller acts on none of them.
    return stored >= 0 && stored <= 3 ? Type(stored) : Type(-1);
}

void AutoDial::setTickMs(int ms)
{
    m_syncTimer.setInterval(ms);
    m_hangupTimer.setInterval(ms);
}

void AutoDial::notAvailable(const QString &what)
{
    // m_reported keeps every name already logged, so each missing piece is logged once for the
    // life of this object, however often the step is tried.
    if (m_reported.contains(what))
        return;
    m_reported.insert(what);
    m_state.log(what + QStringLiteral(" not available"));
}

QString AutoDial::secret(const Setting<Secret> &key) const
{
    return PasswordStore(m_state).read(key);
}

// ---- What the scheduler calls ----

QCoro::Task<bool> AutoDial::InternetAutodial()
{
    if (!m_backend) {
        notAvailable(QStringLiteral("Auto Dial"));
        co_return false;
    }
    co_return co_await m_backend->InternetAutodial();
}

void AutoDial::showPhone(Phone image)
{
    emit phoneChanged(image);
}

void AutoDial::startSyncAutoDial()
{
    m_syncTimer.start();
}

void AutoDial::startHangupTimer()
{
    m_hangupTimer.start();
}

void AutoDial::openHomePage(const QString &url)
{
    if (!m_browser.openBrowserWindow(url))
        notAvailable(QStringLiteral("Browser Window"));
}

int AutoDial::ConnectMacroEvents()
{
    // The key buffer is zero-filled right after the load so its bytes don't stay in this local.
    QByteArray key = PasswordStore(m_state).purposeKey(ConnectMacro::KeyContext);
    // Each call replaces the macro read before.
    m_macro = std::make_unique<ConnectMacro>(ConnectMacro::load(m_state.paths.data(ConnectMacro::fileName()), key));
    key.fill('\0');
    return m_macro->events();
}

void AutoDial::PlayMacro()
{
    // The macro is loaded on first use only; later calls reuse the one read last.
    if (!m_macro)
        ConnectMacroEvents();
    if (!m_player) {
        notAvailable(QStringLiteral("Macro Dial"));
        return;
    }
    // The replay runs on from the main loop; the scan that started it goes on meanwhile.
    playHidden(*m_macro);
}

QCoro::Task<> AutoDial::playMacroHidden()
{
    if (!m_macro)
        ConnectMacroEvents();
    if (!m_player) {
        notAvailable(QStringLiteral("Macro Dial"));
        co_return;
    }
    co_await playHidden(*m_macro);
}

QCoro::Task<> AutoDial::playHidden(ConnectMacro macro)
{
    // The replay may outlive this object; the pointer tells whether it still exists when the
    // replay ends.
    QPointer<AutoDial> self(this);
    const bool visible = m_questions.mainWindowVisible();
    // Only a window that was shown is hidden, and only such a window is shown again afterwards.
    if (visible)
        m_questions.setMainWindowVisible(false);
    co_await m_player->PlayMacro(macro);
    macro.wipe();
    if (self && visible)
        m_questions.setMainWindowVisible(true);
}

// ---- The dialler ----

QString AutoDial::dialResultText(int code)
{
    switch (code) {
    case DialBackend::Connected: return kEstablished;
    case DialBackend::PhoneBookError: return QStringLiteral("Phone Book Error....");
    case DialBackend::SetupError: return QStringLiteral("Connection Setup Error....");
    case DialBackend::AuthFailed: return QStringLiteral("User Name/Password Failed Authentication....");
    case DialBackend::Interrupted: return {};
    case DialBackend::LineBusy: return QStringLiteral("Line is Busy....");
    case DialBackend::PersonAnswered: return QStringLiteral("Person Answered....");
    case DialBackend::NoAnswer: return QStringLiteral("No Answer....");
    case DialBackend::NoCarrier: return QStringLiteral("No Carrier....");
    case DialBackend::NoDialTone: return QStringLiteral("No Dial Tone....");
    // For example, code 42 gives "Unknown Error.... - 42".
    default: return QStringLiteral("Unknown Error.... - ") + QString::number(code);
    }
}

bool AutoDial::retryable(int code)
{
    // Setup and authentication failures, and any unlisted code including a negative one, end the
    // dial series at once.
    switch (code) {
    case DialBackend::PhoneBookError:
    case DialBackend::LineBusy:
    case DialBackend::PersonAnswered:
    case DialBackend::NoAnswer:
    case DialBackend::NoCarrier:
    case DialBackend::NoDialTone:
        return true;
    default:
        return false;
    }
}

QCoro::Task<int> AutoDial::Dial_DUN()
{
    DialBackend::DialParams params;
    params.entry = Keys::DUN::ConName.get(m_state.settings);
    // With no entry chosen the dial ends before the backend is even checked.
    if (params.entry.isEmpty())
        co_return DialBackend::SetupError;
    const bool useDefault = Keys::DUN::DefaultStatus.get(m_state.settings);
    if (useDefault) {
        // The default credentials come with their own number, and all three are needed.
        const QString user = Keys::DUN::DefaultUser.get(m_state.settings);
        const QString password = secret(Keys::DUN::DefaultPassword);
        const QString phone = Keys::DUN::DefaultPhone.get(m_state.settings);
        // The credentials are taken all or nothing: if any one is empty, params keeps none of
        // them.
        if (!user.isEmpty() && !password.isEmpty() && !phone.isEmpty()) {
            params.userName = user;
            params.password = password;
            params.phone = phone;
        }
    } else {
        // The entry's own credentials; it always dials its own number.
        const QString user = Keys::DUN::Username.get(m_state.settings);
        const QString password = secret(Keys::DUN::Password);
        const QString phone = Keys::DUN::Phone.get(m_state.settings);
        // The phone must be set for the credentials to be used, although only the user name and
        // password are passed on.
        if (!user.isEmpty() && !password.isEmpty() && !phone.isEmpty()) {
            params.userName = user;
            params.password = password;
        }
    }
    if (!m_backend) {
        notAvailable(QStringLiteral("Dial-Up Networking"));
        co_return DialBackend::SetupError;
    }
    co_return co_await m_backend->dial(params);
}

QCoro::Task<> AutoDial::Hangup_All()
{
    if (!m_backend) {
        notAvailable(QStringLiteral("Dial-Up Networking"));
        co_return;
    }
    m_backend->hangUpAll();
    // The pause is awaited, so a caller that dials next does so only after it.
    co_await pauseMs(m_settleMs);
}

void AutoDial::announce(bool toLog)
{
    const QString text = QStringLiteral("Dialing ") + Keys::DUN::ConName.get(m_state.settings)
                         + QStringLiteral(" - Attempt #") + QString::number(m_maxAttempts - m_attemptsLeft + 1);
    m_state.status(text);
    if (toLog)
        m_state.log(text);
}

int AutoDial::remainingSecsOfDialItem()
{
    const int i = m_items.indexOf(DialItem);
    // indexOf returns 0 for an item not in the list, so a missing item, or one with no known
    // remaining time, adds nothing to the hang-up delay.
    if (i == 0)
        return 0;
    const std::optional<qint64> secs = m_remaining.Get_Remaining_Secs(i);
    return secs ? int(*secs) : 0;
}

QCoro::Task<> AutoDial::SyncAutoDial_Timer()
{
    // Cancel is checked before anything else and ends the whole series: the timer stays stopped,
    // the line is hung up and the busy and cancel flags are reset.
    if (DialCancel) {
        m_syncTimer.stop();
        m_state.log(QStringLiteral("Auto Dial Cancelled By User !"));
        m_state.status(QStringLiteral("Auto Dial Cancelled !"));
        co_await Hangup_All();
        AutoConnected = false;
        AutoDialBusy = false;
        DialCancel = false;
        co_return;
    }
    // The timer is stopped during every tick so no tick starts while this one awaits a dial; only
    // the countdown branch and a retrying dialNow restart it.
    m_syncTimer.stop();

    switch (DialState) {
    case 1: {
        m_redialSecs = 0;
        // A MaxAttempts of 0 or less still gives one attempt.
        m_maxAttempts = int(qMax<qint64>(
            1, Keys::Options::MaxAttempts.get(m_state.settings)));
        m_attemptsLeft = m_maxAttempts;
        DialState = 0;
        announce(true);
        const int i = m_items.indexOf(DialItem);
        // An item that is not in the list logs an empty user.
        m_state.log(QStringLiteral("User ") + (i ? m_items[i].ItemUserID : QString()));
        m_state.log(QStringLiteral("Item #") + DialItem);
        DialWarnSounded = false;
        co_await dialNow();
        co_return;
    }
    case 2:
        m_redialSecs = 0;
        DialState = 0;
        co_await dialNow();
        co_return;
    default:
        // Countdown trace: RetryDialTime 3 shows 2, 1 and 0 on three ticks. The tick that reaches
        // 0 announces and sets DialState 2, and the next tick dials. A value of 0 skips the
        // countdown and announces at once.
        if (m_redialSecs != 0) {
            --m_redialSecs;
            m_state.status(QStringLiteral("Redialing in ") + QString::number(m_redialSecs)
                           + QStringLiteral(" seconds...."));
        }
        if (m_redialSecs <= 0) {
            announce(true);
            DialState = 2;
        }
        m_syncTimer.start();
        co_return;
    }
}

QCoro::Task<> AutoDial::dialNow()
{
    AutoConnected = false;
    showPhone(Phone::Dialling);
    int code = co_await Dial_DUN();
    // An interrupted dial gets one more try after a short pause, and that try uses none of the
    // attempts.
    if (code == DialBackend::Interrupted) {
        co_await pauseMs(m_redialPauseMs);
        code = co_await Dial_DUN();
        // A second interruption is no longer worth a retry.
        if (code == DialBackend::Interrupted)
            code = -DialBackend::Interrupted;
    }
    if (code == DialBackend::Connected) {
        AutoConnected = true;
        showPhone(Phone::Connected);
        m_state.status(kEstablished);
        m_state.log(kEstablished);
        AutoDialBusy = false;
        // The hang-up delay is the item's remaining seconds plus HangupTime minutes: 120 seconds
        // left and HangupTime 5 give 420.
        HangupSecs = remainingSecsOfDialItem() + int(Keys::Options::HangupTime.get(m_state.settings)) * 60;
        startHangupTimer();
        co_return;
    }
    // The negated code gets its own text because dialResultText returns an empty string for an
    // interrupted dial.
    const QString text = code == -DialBackend::Interrupted
                             ? QStringLiteral("Unknown Error.... - ") + QString::number(DialBackend::Interrupted)
                             : dialResultText(code);
    m_state.status(QStringLiteral("Disconnecting.... ") + text);
    showPhone(Phone::NotConnected);
    m_state.log(QStringLiteral("Disconnecting....  ") + text);
    co_await Hangup_All();
    // Every failed dial uses one attempt. The series ends when none are left or the code is not
    // retryable, and a negated interruption never is retryable.
    --m_attemptsLeft;
    if (m_attemptsLeft <= 0 || !retryable(code)) {
        m_state.status(kQuitting);
        m_state.log(kQuitting);
        AutoDialBusy = false;
        co_return;
    }
    // DialState is still 0 from the tick that dialled, so the restarted timer counts m_redialSecs
    // down.
    m_redialSecs = int(Keys::Options::RetryDialTime.get(m_state.settings));
    m_syncTimer.start();
}

QCoro::Task<> AutoDial::HangupTimer_Timer()
{
    // Each tick takes one second off, and the warning shows on every tick from 30 down.
    --HangupSecs;
    if (HangupSecs <= 30)
        m_state.status(QStringLiteral("Warning! Auto Disconnect in ") + QString::number(HangupSecs)
                       + QStringLiteral(" Seconds!"));
    if (HangupSecs <= 0) {
        {
            // The disconnecting flag is held only for this block, across the hang-up and its
            // settle wait.
            const BusyFlag disconnecting(AutoDisconnecting);
            // The timer is stopped before the await so no further tick decrements during the
            // hang-up.
            m_hangupTimer.stop();
            m_state.status(QStringLiteral("Disconnecting!"));
            m_state.log(QStringLiteral("Auto Disconnected"));
            co_await Hangup_All();
        }
        AutoConnected = false;
        showPhone(Phone::NotConnected);
    }
}

QCoro::Task<> AutoDial::MnuSubConnect_Click()
{
    QPointer<AutoDial> self(this);
    m_state.log(QStringLiteral("Manual Dial Initiated"));
    m_state.status(QStringLiteral("Attempting to Connect...."));
    // This object may be gone after the pause, hence the check.
    co_await pauseMs(m_manualPauseMs);
    if (!self)
        co_return;
    bool up = false;
    switch (type(m_state.settings)) {
    case Type::DefaultConnection:
        up = co_await InternetAutodial();
        break;
    case Type::DialUpEntry:
        up = co_await Dial_DUN() == DialBackend::Connected;
        break;
    case Type::DialingMacro:
        // A macro with no events is not played, and this branch reports no outcome either way.
        if (ConnectMacroEvents() > 0)
            co_await playMacroHidden();
        co_return;
    default:
        // DslOrCable and an unknown type do nothing.
        co_return;
    }
    if (!self)
        co_return;
    m_state.status(up ? kEstablished : QStringLiteral("Manual Dial Failed to Connect...."));
    m_state.log(up ? QStringLiteral("Connection Established") : QStringLiteral("Manual Dial Failed to Connect"));
}

QCoro::Task<> AutoDial::MnuSubHangup_Click()
{
    QPointer<AutoDial> self(this);
    m_state.status(QStringLiteral("Hanging up...."));
    co_await pauseMs(m_manualPauseMs);
    if (self)
        co_await Hangup_All();
}

void AutoDial::escapePressed()
{
    // This only raises the flag; the dialler acts on it at its next tick, which may come only
    // after a dial in progress returns.
    if (AutoDialBusy)
        DialCancel = true;
    // Only the countdown stops; the connection stays up and AutoConnected is left unchanged.
    if (m_hangupTimer.isActive()) {
        m_hangupTimer.stop();
        m_state.status(QStringLiteral("Auto Disconnect Cancelled!"));
    }
}
