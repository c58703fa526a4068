#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class AutoDial;
struct AppState;

// The Setup dialog's connection test: tries the chosen way of connecting and writes a transcript of it
// line by line (the Connections tab shows it on its test panel).
// - The default connection: opened unattended; connected or not, and a hang-up 10 seconds after a
//   success.
// - A dial-up entry: walks through what is stored for the entry (and the default credentials when the
//   entry lacks something or they are switched on), dials it, reports the result and hangs up. Between
//   its steps it looks at TestMode: once the dialog has ended the test (cancel()), it stops where it is;
//   from the dialling on it runs to its end.
class ConnectionTest : public QObject
{
    Q_OBJECT
public:
    ConnectionTest(AppState &state, AutoDial &dial, QObject *parent = nullptr);

    QCoro::Task<> testDefaultConnection();
    QCoro::Task<> testDialUp();

    // A dial-up test is running and has not been cancelled.
    bool TestMode() const { return m_testMode; }
    // "Exit Test Mode": the test stops at its next check; nothing is hung up.
    void exitTestMode() { m_testMode = false; }
    // "Done", "Cancel" or "Help" during a dial-up test: "Test Cancelled.............." and every dial-up
    // connection hung up.
    QCoro::Task<> cancel();

    // "Phone Book Error!", "Line is Busy!", ... "Unknown Error! - <code>".
    static QString resultText(int code);

    // Shorter seconds for tests.
    void setSecondMs(int ms) { m_secondMs = ms; }

signals:
    // The transcript: replaced whole, or extended.
    void write(const QString &text);
    void add(const QString &text);

private:
    QCoro::Task<> pause(int secs);

    AppState &m_state;
    AutoDial &m_dial;
    bool m_testMode = false;
    int m_secondMs = 1000;
};
