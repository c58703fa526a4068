#pragma once
#include "mail/MailReplies.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class QSslSocket;

// One connection to a mail server for one dialogue: sends command lines and waits, as a coroutine, for
// the next complete reply. Every arrival pushes the silence deadline on, so a slow server is waited for
// and only a silent one times out. Nothing here blocks: the caller is suspended while the main loop
// runs on.
class MailSocket : public QObject
{
    Q_OBJECT
public:
    struct Reply
    {
        enum class Status { Complete, Silent, Failed };
        Status status = Status::Complete;
        QByteArray text; // the whole reply (Complete)
        bool complete() const { return status == Status::Complete; }
    };

    explicit MailSocket(QObject *parent = nullptr);
    ~MailSocket() override;

    // Starts the connection; implicitTls: the server speaks TLS from the first byte (ports 465 and 995).
    void open(const QString &host, quint16 port, bool implicitTls);
    void sendLine(const QByteArray &line);
    void send(const QByteArray &bytes);
    void close();

    QCoro::Task<Reply> reply(MailReplies::Framing framing, int silenceMs);
    // Turns the open connection into TLS (after STARTTLS / STLS was accepted), with the server's
    // certificate checked; true once encrypted.
    QCoro::Task<bool> startTls(int silenceMs);
    bool encrypted() const;

    // The connection failed: the error as the Windows socket numbers know it (11004 host not found,
    // 10061 refused, 10054 reset, 10060 timed out, 10065 no route) and its description.
    bool failed() const { return m_failed; }
    int errorNumber() const { return m_errorNumber; }
    const QString &errorDescription() const { return m_errorDescription; }

private:
    void onError();

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    bool m_failed = false;
    int m_errorNumber = 0;
    QString m_errorDescription;
};
