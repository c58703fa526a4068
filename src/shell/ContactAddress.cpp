#include "shell/ContactAddress.h"

#include "common/AppState.h"
#include "common/SettingKeys.h"
#include "net/LoopbackProxyFactory.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

ContactAddress::ContactAddress(AppState &state, int timeoutMs) : m_state(state), m_timeoutMs(timeoutMs)
{
    m_network.setProxyFactory(new LoopbackProxyFactory);
}

QCoro::Task<QString> ContactAddress::fetch()
{
    // A copy: the task's result would be moved out of a member handed to co_return as it is.
    if (!m_email.isEmpty())
        co_return QString(m_email);
    QNetworkRequest request(QUrl(Keys::Options::ContactURL.get(m_state.settings)));
    request.setTransferTimeout(m_timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString body = QString::fromUtf8(reply->readAll()).trimmed();
    const bool ok = reply->error() == QNetworkReply::NoError && status == 200;
    reply->deleteLater();
    // A mail address is one line without blanks; anything else (a page, a message) is not one.
    if (ok && !body.isEmpty() && !body.contains(QLatin1Char(' ')) && !body.contains(QLatin1Char('\n'))
        && !body.contains(QLatin1Char('<')))
        m_email = body;
    else
        m_state.log(QStringLiteral("Contact Address Not Retrieved - ") + request.url().toString());
    co_return QString(m_email);
}

QString ContactAddress::mailtoAddress(const QString &email)
{
    return QStringLiteral("mailto:") + email + QStringLiteral("?subject=Contact Us:");
}
