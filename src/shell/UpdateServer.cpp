/*
 * Builds the update server's addresses from the settings and the text table, and issues GETs
 * through one QNetworkAccessManager. Both kinds of request share send, which turns off caching,
 * sets the idle timeout and buffer size, and arms a deadline timer for each reply. start hands the
 * live reply to a streaming reader. get awaits the whole answer, enforces maxBytes as the data
 * arrives and sorts the outcome into Answer's fields.
 */
#include "shell/UpdateServer.h"

#include "common/AppState.h"
#include "common/CryptoServices.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <memory>

UpdateServer::UpdateServer(AppState &state, QObject *parent) : QObject(parent), m_state(state)
{
    // A 3xx reply is returned as it is, so its status fails ok in get and fails the file in a
    // download.
    m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QString UpdateServer::base() const
{
    QString b = Keys::Options::UpdateServer.get(m_state.settings).trimmed();
    if (b.isEmpty())
        b = Get_Res_String(m_state, QStringLiteral("1"));
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    return b;
}

QString UpdateServer::address(Resource r) const
{
    return base() + Get_Res_String(m_state, QString::number(int(r)));
}

bool UpdateServer::allowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

namespace {
const char DeadlineProperty[] = "quillonDeadlinePassed";
} // namespace

QNetworkReply *UpdateServer::send(const QUrl &url, const QByteArray &userAgent, int deadlineMs)
{
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setTransferTimeout(m_timeoutMs);
    if (!userAgent.isEmpty())
        req.setRawHeader("User-Agent", userAgent);
    QNetworkReply *reply = m_nam.get(req);
    // The network layer reads ahead no further than this: the reader takes the data as it comes.
    reply->setReadBufferSize(ReadBufferBytes);
    // Parented to the reply, so it goes when the reply does. On timeout it marks the reply before
    // aborting, which is how deadlinePassed tells a deadline apart from other aborts.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] {
        reply->setProperty(DeadlineProperty, true);
        reply->abort();
    });
    deadline->start(deadlineMs);
    return reply;
}

bool UpdateServer::deadlinePassed(const QNetworkReply *reply)
{
    return reply->property(DeadlineProperty).toBool();
}

QNetworkReply *UpdateServer::start(const QString &url)
{
    const QUrl u(url);
    if (!allowed(u))
        return nullptr;
    return send(u, {}, m_downloadDeadlineMs);
}

QCoro::Task<UpdateServer::Answer> UpdateServer::get(QString url, QByteArray userAgent, qint64 maxBytes)
{
    Answer a;
    const QUrl u(url);
    if (!allowed(u)) {
        a.refused = true;
        m_state.log(QStringLiteral("Update Address Refused - ") + url);
        co_return a;
    }
    QNetworkReply *reply = send(u, userAgent, m_answerDeadlineMs);
    // The size is checked as the data comes: more than maxBytes ends the request.
    auto body = std::make_shared<QByteArray>();
    auto tooBig = std::make_shared<bool>(false);
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, maxBytes, body, tooBig] {
        if (*tooBig)
            return;
        *body += reply->readAll();
        if (body->size() > maxBytes) {
            *tooBig = true;
            body->clear();
            // Not from inside the reply's own signal: the reply reports an abort there twice.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    // Once the reply has finished, the handler is removed, and data it had not yet read is
    // appended unless the cap was hit.
    QObject::disconnect(reply, &QIODevice::readyRead, reply, nullptr);
    if (!*tooBig)
        *body += reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No status together with an error means no HTTP answer came at all.
    a.unreachable = a.status == 0 && error != QNetworkReply::NoError;
    // An error page's body is kept for the log; one cut short (cap, deadline, idle time) is nothing.
    if (!*tooBig && (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied))
        a.body = *body;
    a.ok = !*tooBig && error == QNetworkReply::NoError && a.status >= 200 && a.status < 300;
    reply->deleteLater();
    co_return a;
}
