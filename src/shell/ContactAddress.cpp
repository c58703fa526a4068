#include "shell/ContactAddress.h"

#include "common/AppState.h"

#include <QRegularExpression>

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
    if (answer.ok && isPlainAddress(body))
        m_email = body;
    else
        m_state.log(QStringLiteral("Contact Address Not Retrieved - ") + url);
    co_return QString(m_email);
}

bool ContactAddress::isPlainAddress(const QString &text)
{
    // A local part of letters, digits and . _ + - (no dot at either end or twice), "@", and a host
    // name: nothing that a mail link or a mail program reads as more (?, &, %, =, ",", <, blanks).
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral(
        "[A-Za-z0-9_+-]+(\\.[A-Za-z0-9_+-]+)*@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")));
    return text.size() <= 254 && plain.match(text).hasMatch();
}

QString ContactAddress::mailtoAddress(const QString &email)
{
    return QStringLiteral("mailto:") + email + QStringLiteral("?subject=Contact Us:");
}
