#include "shell/UpdateServer.h"

#include "common/AppState.h"
#include "common/CryptoServices.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QCoro/QCoroSignal>

UpdateServer::UpdateServer(AppState &state, QObject *parent) : QObject(parent), m_state(state)
{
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

QNetworkReply *UpdateServer::start(const QString &url)
{
    const QUrl u(url);
    if (!allowed(u))
        return nullptr;
    QNetworkRequest req(u);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setTransferTimeout(m_timeoutMs);
    return m_nam.get(req);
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
    QNetworkRequest req(u);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setTransferTimeout(m_timeoutMs);
    if (!userAgent.isEmpty())
        req.setRawHeader("User-Agent", userAgent);
    QNetworkReply *reply = m_nam.get(req);
    bool tooBig = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes, &tooBig](qint64 got, qint64) {
        if (got > maxBytes) {
            tooBig = true;
            reply->abort();
        }
    });
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.hostNotFound = reply->error() == QNetworkReply::HostNotFoundError;
    if (reply->error() == QNetworkReply::NoError || reply->error() >= QNetworkReply::ContentAccessDenied) {
        a.body = reply->readAll();
    }
    a.ok = !tooBig && reply->error() == QNetworkReply::NoError && a.status >= 200 && a.status < 300;
    reply->deleteLater();
    co_return a;
}
