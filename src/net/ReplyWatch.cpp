/*
 * Arms up to three timers around one QNetworkReply and aborts the reply when any of them trips,
 * setting a flag that says which. The idle timer restarts on headers, body data, redirects and
 * moved(). The overall deadline is not restarted by progress. A 20 ms poll runs the cancel
 * callback. The size cap is checked both from reported download progress and from bodyTaken().
 * stop() halts every timer.
 */
#include "net/ReplyWatch.h"

#include <QNetworkReply>

ReplyWatch::ReplyWatch(QNetworkReply *reply, Limits limits) : m_reply(reply), m_maxBytes(limits.maxBytes)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(limits.idleMs);
    // The abort lambdas use the reply as their context object, so they are dropped if the reply is
    // destroyed first. The progress lambdas use m_idle, so they end with the watch.
    QObject::connect(&m_idle, &QTimer::timeout, reply, [this, reply] {
        m_timedOut = true;
        reply->abort();
    });
    const auto progress = [this] { m_idle.start(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_idle, progress);
    QObject::connect(reply, &QNetworkReply::readyRead, &m_idle, progress);
    QObject::connect(reply, &QNetworkReply::redirected, &m_idle, progress);

    m_overall.setSingleShot(true);
    m_overall.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_overall, &QTimer::timeout, reply, [this, reply] {
        m_pastDeadline = true;
        reply->abort();
    });

    // A declared length over the cap ends the reply before its body comes.
    if (limits.maxBytes >= 0) {
        const qint64 maxBytes = limits.maxBytes;
        QObject::connect(reply, &QNetworkReply::downloadProgress, &m_idle,
                         [this, maxBytes, reply](qint64 received, qint64 total) {
                             // total is -1 while the length is unknown, so such a reply stops only
                             // once the received bytes pass the cap.
                             if (received > maxBytes || total > maxBytes)
                                 tooLarge(reply);
                         });
    }

    if (limits.cancelRequested) {
        m_cancelWatch.setInterval(20);
        QObject::connect(&m_cancelWatch, &QTimer::timeout, reply,
                         [this, cancelRequested = std::move(limits.cancelRequested), reply] {
                             if (!m_cancelled && cancelRequested()) {
                                 m_cancelled = true;
                                 reply->abort();
                             }
                         });
        m_cancelWatch.start();
    }
    m_idle.start();
    m_overall.start(qMax(0, limits.deadlineMs));
}

void ReplyWatch::bodyTaken(qint64 bytes)
{
    if (m_maxBytes >= 0 && bytes > m_maxBytes)
        tooLarge(m_reply);
}

// Only the first overflow sets the flag and aborts; later reports do nothing.
void ReplyWatch::tooLarge(QNetworkReply *reply)
{
    if (m_tooLarge)
        return;
    m_tooLarge = true;
    reply->abort();
}

void ReplyWatch::stop()
{
    m_idle.stop();
    m_overall.stop();
    m_cancelWatch.stop();
}
