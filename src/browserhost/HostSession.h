#pragma once
#include "browserhost/NativeMessaging.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSocketNotifier>

class MainProgram;

// One run of the companion host, as the browser starts it: reads the page messages from the input
// channel one after the other, hands each over through IEExt, answers each with its result, and ends
// when the browser closes the channel. A message that can't be read is answered as an error and
// logged; a stream that can't be trusted any more ends the run.
class HostSession : public QObject
{
    Q_OBJECT
public:
    HostSession(MainProgram &program, int inFd, int outFd, QObject *parent = nullptr);

    // The answer's "result" for each way a hand-over ends.
    static QString resultName(int delivery);

signals:
    // The run is over: 0 when the channel ended between messages.
    void finished(int exitCode);

private:
    void readInput();
    QCoro::Task<> processQueue();
    void reply(const QJsonObject &answer);
    void finishWhenIdle();

    MainProgram &m_program;
    int m_outFd;
    QSocketNotifier m_notifier;
    NativeMessaging::Reader m_reader;
    QList<QByteArray> m_queue;
    bool m_busy = false;
    bool m_inputEnded = false;
    bool m_finished = false;
    int m_exitCode = 0;
};
