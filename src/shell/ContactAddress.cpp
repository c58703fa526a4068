#include "shell/ContactAddress.h"

#include "common/AppState.h"

ContactAddress::ContactAddress(AppState &state, int timeoutMs) : m_state(state), m_server(state)
{
    m_server.setTimeoutMs(timeoutMs);
}

QCoro::Task<QString> ContactAddress::fetch()
{
    // A copy: the task's result would be moved out of a member handed to co_return as it is.
    if (!m_email.isEmpty())
        co_return QString(m_email);
    const QString url = m_server.address(UpdateServer::Contact);
    const UpdateServer::Answer answer = co_await m_server.get(url, {}, 4096);
    const QString body = QString::fromUtf8(answer.body).trimmed();
    // A mail address is one line without blanks; anything else (a page, a message) is not one.
    if (answer.ok && !body.isEmpty() && !body.contains(QLatin1Char(' ')) && !body.contains(QLatin1Char('\n'))
        && !body.contains(QLatin1Char('<')))
        m_email = body;
    else
        m_state.log(QStringLiteral("Contact Address Not Retrieved - ") + url);
    co_return QString(m_email);
}

QString ContactAddress::mailtoAddress(const QString &email)
{
    return QStringLiteral("mailto:") + email + QStringLiteral("?subject=Contact Us:");
}
