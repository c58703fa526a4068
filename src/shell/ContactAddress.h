#pragma once
#include "shell/UpdateServer.h"

#include <QCoro/QCoroTask>
#include <QString>

struct AppState;

// The maker's contact mail address ("Contact Us", the problem report): the whole text of the update
// server's contact resource, fetched once per run and kept until exit. Only a successful answer that
// is a plain address counts: an error page, an empty body, or a text that would add to the mail link
// (fields after "?", a second address, a display name) is no address, and the next use asks again.
class ContactAddress
{
public:
    explicit ContactAddress(AppState &state, int timeoutMs = 30000);

    const QString &ContactEmail() const { return m_email; }
    // The kept address, or a fetch when there is none yet; "" when it can't be had.
    QCoro::Task<QString> fetch();

    // Whether text is one plain mail address, local@host, and nothing more.
    static bool isPlainAddress(const QString &text);

    // The new mail to the address: "mailto:<address>?subject=Contact Us:".
    static QString mailtoAddress(const QString &email);

private:
    AppState &m_state;
    UpdateServer m_server;
    QString m_email;
};
