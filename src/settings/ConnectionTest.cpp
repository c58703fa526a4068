/*
 * Runs the Setup dialog's connection tests as coroutines. Each step is reported through the write
 * and add signals, with pauses between steps whose length is scaled by m_secondMs. testDialUp
 * raises m_testMode at its start, and exitTestMode or cancel lower it: the steps before dialling
 * stop when it drops, the dial and hang-up steps do not. After each resume the coroutine first
 * checks a QPointer to itself, because the object can be destroyed while a coroutine is suspended.
 */
#include "settings/ConnectionTest.h"

#include "common/AppState.h"
#include "common/CrLf.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "dialup/DialBackend.h"
#include "engine/AutoDial.h"

#include <QPointer>

ConnectionTest::ConnectionTest(AppState &state, AutoDial &dial, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_dial(dial)
{
}

QCoro::Task<> ConnectionTest::pause(int secs)
{
    // With the default 1000 ms per second, pause(3) waits 3000 ms; after setSecondMs(10) it waits
    // 30 ms.
    co_await pauseMs(secs * m_secondMs);
}

QString ConnectionTest::resultText(int code)
{
    // Codes 621 to 623 share one text; a code without its own case is shown with its number, as in
    // "Unknown Error! - 999".
    switch (code) {
    case 621:
    case 622:
    case 623: return QStringLiteral("Phone Book Error!");
    case DialBackend::Interrupted: return QStringLiteral("Connection Dropped");
    case DialBackend::LineBusy: return QStringLiteral("Line is Busy!");
    case DialBackend::NoAnswer: return QStringLiteral("No Answer!");
    case DialBackend::NoCarrier: return QStringLiteral("No Carrier!");
    case DialBackend::NoDialTone: return QStringLiteral("No Dial Tone!");
    default: return QStringLiteral("Unknown Error! - ") + QString::number(code);
    }
}

QCoro::Task<> ConnectionTest::testDefaultConnection()
{
    // Held across every await: after a resume, members and signals are used only while the object
    // still exists.
    QPointer<ConnectionTest> self(this);
    emit write(QStringLiteral("Testing Default Web Browser Connection.... ") + CrLf);
    emit add(QStringLiteral("Dialing Connection.... ") + CrLf);
    // Judged by the answer alone: a connection that is up already answers at once, and is up.
    const bool up = co_await m_dial.InternetAutodial();
    if (!self)
        co_return;
    if (!up) {
        emit add(QStringLiteral("Failed to Connect, End Test") + CrLf);
        co_return;
    }
    emit add(QStringLiteral("Connection Established....") + CrLf);
    co_await pause(3);
    if (!self)
        co_return;
    emit add(QStringLiteral("Test Completed! Disconnecting in 10 Seconds!") + CrLf);
    co_await pause(10);
    if (!self)
        co_return;
    co_await m_dial.Hangup_All();
}

QCoro::Task<> ConnectionTest::testDialUp()
{
    QPointer<ConnectionTest> self(this);
    const IniFile &s = m_state.settings;
    m_testMode = true;
    // Captures self by reference, so it reports the object's destruction as well as a cleared
    // m_testMode.
    const auto stopped = [&self] { return !self || !self->m_testMode; };

    const QString name = Keys::DUN::ConName.get(s);
    if (name.isEmpty()) {
        emit write(QStringLiteral("Error! No Dialup Connection Found!") + CrLf);
        m_testMode = false;
        co_return;
    }
    emit write(QStringLiteral("Testing Connection: ") + name + CrLf + CrLf);
    co_await pause(2);
    if (!self)
        co_return;
    const QString user = Keys::DUN::Username.get(s);
    // Only whether a password is stored is read; its text never reaches the transcript.
    const bool password = !Keys::DUN::Password.text(s).isEmpty();
    const QString phone = Keys::DUN::Phone.get(s);
    const QString missing = QStringLiteral("Missing");
    emit add(QStringLiteral("Username: ") + (user.isEmpty() ? missing : user) + CrLf);
    co_await pause(2);
    if (stopped())
        co_return;
    emit add((password ? QStringLiteral("Password: OK") : QStringLiteral("Password: ") + missing) + CrLf);
    co_await pause(2);
    if (stopped())
        co_return;
    // A number that is present is followed by an empty line; a missing one is not.
    emit add(phone.isEmpty() ? QStringLiteral("Phone: ") + missing + CrLf : QStringLiteral("Phone: ") + phone + CrLf + CrLf);
    co_await pause(2);
    if (stopped())
        co_return;

    // Defaults are tried when the entry lacks a user name, password or number, and also when
    // DefaultStatus is on for a complete entry.
    if (user.isEmpty() || !password || phone.isEmpty() || Keys::DUN::DefaultStatus.get(s)) {
        emit add(CrLf + QStringLiteral("Missing Dialing Information for this ") + CrLf
                 + QStringLiteral("Connection or Defaults are Enabled! ") + CrLf + QStringLiteral("Will Try Defaults............")
                 + CrLf + CrLf);
        co_await pause(6);
        if (stopped())
            co_return;
        const QString defUser = Keys::DUN::DefaultUser.get(s);
        const bool defPassword = !Keys::DUN::DefaultPassword.text(s).isEmpty();
        const QString defPhone = Keys::DUN::DefaultPhone.get(s);
        // Going on needs the defaults switched on and all three default values present; otherwise
        // the test ends here with test mode cleared.
        if (!Keys::DUN::DefaultStatus.get(s) || defUser.isEmpty() || !defPassword || defPhone.isEmpty()) {
            emit add(QStringLiteral("Defaults Not Setup and/or Enabled!") + CrLf + CrLf);
            co_await pause(2);
            if (stopped())
                co_return;
            emit add(QStringLiteral("Please exit test mode and ") + QStringLiteral("setup defaults for this ") + CrLf
                     + QStringLiteral("connnection. Repeat test.") + CrLf + CrLf + QStringLiteral("End Test....."));
            m_testMode = false;
            co_return;
        }
        emit add(QStringLiteral("Default Username: ") + defUser + CrLf);
        co_await pause(2);
        if (stopped())
            co_return;
        emit add(QStringLiteral("Default Password: OK") + CrLf);
        co_await pause(2);
        if (stopped())
            co_return;
        emit add(QStringLiteral("Default Phone: ") + defPhone + CrLf + CrLf);
        co_await pause(2);
        if (stopped())
            co_return;
    }

    // From here on only destruction ends the test: the checks use self, not stopped(), so
    // exitTestMode or cancel no longer stops the steps.
    emit add(QStringLiteral("Dialing: ") + name + CrLf + QStringLiteral("Please wait............") + CrLf + CrLf);
    co_await pause(1);
    if (!self)
        co_return;
    int result = co_await m_dial.Dial_DUN();
    if (!self)
        co_return;
    // An interrupted first attempt gets one retry after every connection is hung up; the second
    // result is used whatever it is.
    if (result == DialBackend::Interrupted) {
        co_await m_dial.Hangup_All();
        if (!self)
            co_return;
        result = co_await m_dial.Dial_DUN();
        if (!self)
            co_return;
    }
    // Any result below 1 counts as connected.
    if (result < 1) {
        emit add(QStringLiteral("Connection Established!") + CrLf + CrLf);
        co_await pause(5);
        if (!self)
            co_return;
        emit add(QStringLiteral("Disconnecting in 10 Seconds!") + CrLf + CrLf);
        // Test mode ends before the 10-second wait, so a cancel() during it writes nothing and
        // does not hang up; the hang-up below still happens.
        m_testMode = false;
        co_await pause(10);
        if (!self)
            co_return;
        co_await m_dial.Hangup_All();
        if (!self)
            co_return;
        emit add(QStringLiteral("End Test.........") + CrLf);
        co_return;
    }
    // A failed dial is still followed by a hang-up before the test ends.
    emit add(QStringLiteral("Disconnecting - ") + resultText(result) + CrLf);
    co_await m_dial.Hangup_All();
    if (!self)
        co_return;
    emit add(QStringLiteral("End Test.........") + CrLf);
    m_testMode = false;
}

QCoro::Task<> ConnectionTest::cancel()
{
    // Without a running dial-up test, cancel writes nothing and hangs nothing up, so a second
    // cancel does nothing.
    if (!m_testMode)
        co_return;
    m_testMode = false;
    emit add(QStringLiteral("Test Cancelled..............") + CrLf);
    co_await m_dial.Hangup_All();
}
