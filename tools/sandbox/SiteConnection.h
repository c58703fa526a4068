#pragma once
#include "sandbox/HttpMessage.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace sandbox {

class Site;

// One client connection of the simulated site: reads requests one after another (keep-alive), has the
// site answer each, and writes the answer with the delays, stalls and drops it asks for.
class SiteConnection : public QObject
{
    Q_OBJECT
public:
    SiteConnection(Site *site, QTcpSocket *socket, QString host, quint64 id);

    static qint64 nowUs();

private:
    void onReadyRead();
    void parseNext();
    void transmit(const Response &r);
    void finishAnswer(bool closeAfter);
    void resetConnection();

    Site *m_site;
    QPointer<QTcpSocket> m_socket;
    QString m_host;
    quint64 m_id;
    QByteArray m_buffer;
    qint64 m_bufferSinceUs = 0; // arrival of the first byte now in the buffer
    bool m_busy = false;        // an answer is being sent
};

} // namespace sandbox
