#pragma once
#include "shell/UpdateServer.h"

#include <QCoro/QCoroTask>
#include <QString>

struct AppState;

// The maker's contact mail address ("Contact Us", the problem report): the whole text of the update
// server's contact resource, fetched once per run and kept until exit. Only a successful answer
// counts: an error page or an empty body is no address, and the next use asks again.
class ContactAddress
{
public:
    explicit ContactAddress(AppState &state, int timeoutMs = 30000);

    const QString &ContactEmail() const { return m_email; }
    // The kept address, or a fetch when there is none yet; "" when it can't be had.
    QCoro::Task<QString> fetch();

    // The new mail to the address: "mailto:<address>?subject=Contact Us:".
    static QString mailtoAddress(const QString &email);

private:
    AppState &m_state;
    UpdateServer m_server;
    QString m_email;
};
