/*
 * Reads framed page messages from the browser's input descriptor as the notifier fires and queues
 * them; one coroutine drains the queue in order, hands each page over through IEExt and writes a
 * framed JSON answer to the output descriptor. m_busy keeps a single drain running, m_inputEnded
 * marks the channel closed or broken, and finishWhenIdle emits finished once both are settled and
 * the queue is empty. The exit code is 1 after a broken stream or an end problem, else 0.
 */
#include "browserhost/HostSession.h"

#include "browserhost/IEExt.h"
#include "browserhost/MainProgram.h"

#include <QTimer>

#include <cerrno>
#include <unistd.h>

HostSession::HostSession(MainProgram &program, int inFd, int outFd, QObject *parent)
    : QObject(parent), m_program(program), m_outFd(outFd), m_notifier(inFd, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &HostSession::readInput);
}

QString HostSession::resultName(int delivery)
{
    // Values outside the enumeration fall through to an empty name.
    switch (MainProgram::Delivery(delivery)) {
    case MainProgram::Delivery::Nothing: return QStringLiteral("nothing");
    case MainProgram::Delivery::Taken: return QStringLiteral("taken");
    case MainProgram::Delivery::Refused: return QStringLiteral("refused");
    case MainProgram::Delivery::NoAnswer: return QStringLiteral("no answer");
    case MainProgram::Delivery::OnClipboard: return QStringLiteral("clipboard");
    case MainProgram::Delivery::Lost: return QStringLiteral("lost");
    case MainProgram::Delivery::TooLong: return QStringLiteral("too long");
    }
    return {};
}

void HostSession::readInput()
{
    char buffer[65536];
    const ssize_t got = ::read(int(m_notifier.socket()), buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Zero bytes is end of input; any other read error ends it the same way.
    if (got <= 0) {
        m_notifier.setEnabled(false);
        m_inputEnded = true;
        if (const QString problem = m_reader.endProblem(); !problem.isEmpty()) {
            m_program.log(problem);
            m_exitCode = 1;
        }
        finishWhenIdle();
        return;
    }
    // Messages completed before the reader broke are still queued and answered.
    m_queue += m_reader.feed(QByteArray(buffer, qsizetype(got)));
    if (m_reader.broken()) {
        m_program.log(m_reader.problem());
        m_notifier.setEnabled(false);
        m_inputEnded = true;
        m_exitCode = 1;
    }
    // While a drain runs it takes the new messages itself, since it rechecks the queue after each
    // await.
    if (!m_busy)
        QCoro::connect(processQueue(), this, [] {});
    else
        finishWhenIdle();
}

QCoro::Task<> HostSession::processQueue()
{
    m_busy = true;
    while (!m_queue.isEmpty()) {
        const QByteArray message = m_queue.takeFirst();
        QString problem;
        const auto page = NativeMessaging::readPage(message, &problem);
        if (!page) {
            m_program.log(problem);
            reply({{QStringLiteral("result"), QStringLiteral("error")}, {QStringLiteral("problem"), problem}});
            continue;
        }
        IEExt ext(m_program);
        ext.PageTitle = page->title;
        ext.PageText = page->text;
        ext.SelText = page->selection;
        ext.PageURL = page->url;
        co_await ext.AddItem();
        // StartMainProgram resets lastDelivery to Nothing, so a page with nothing to hand over
        // answers "nothing".
        reply({{QStringLiteral("result"), resultName(int(m_program.lastDelivery()))}});
    }
    m_busy = false;
    finishWhenIdle();
}

void HostSession::reply(const QJsonObject &answer)
{
    const QByteArray bytes = NativeMessaging::frame(answer);
    qsizetype done = 0;
    // Short writes carry on from done until every byte of the frame is out.
    while (done < bytes.size()) {
        const ssize_t put = ::write(m_outFd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // The browser has gone; the hand-over itself is done.
            return;
        }
        done += put;
    }
}

void HostSession::finishWhenIdle()
{
    if (m_inputEnded && !m_busy && m_queue.isEmpty() && !m_finished) {
        m_finished = true;
        const int code = m_exitCode;
        // Deferred to the event loop, so finished never fires inside readInput or the coroutine;
        // m_finished makes it fire once.
        QTimer::singleShot(0, this, [this, code] { emit finished(code); });
    }
}
