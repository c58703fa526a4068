/*
 * Turns Qt's network failure codes into the decimal code text of InetErrors. fromReply maps errors
 * reported by the network access layer, and fromSocket maps errors from a raw socket. Any value a
 * switch doesn't list gives InternalError.
 */
#include "net/InetErrors.h"

namespace InetErrors {

QString fromReply(QNetworkReply::NetworkError e)
{
    switch (e) {
    // This is the only case that gives "0", the code that counts as an answer arriving.
    case QNetworkReply::NoError:
        return QString::fromLatin1(None);
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyNotFoundError:
        // Proxy and session failures count as no connection at all, which the exchange's header
        // says is not tried a second time.
        return QString::fromLatin1(NoConnection);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return QString::fromLatin1(CannotConnect);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return QString::fromLatin1(Timeout);
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return QString::fromLatin1(ConnectionReset);
    case QNetworkReply::SslHandshakeFailedError:
        return QString::fromLatin1(SecureFailure);
    case QNetworkReply::OperationCanceledError:
        // A cancelled reply becomes ConnectionAborted. Neither function ever returns Cancelled, so
        // a caller's own cancel has to be told apart before this mapping.
        return QString::fromLatin1(ConnectionAborted);
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return QString::fromLatin1(InvalidResponse);
    default:
        return QString::fromLatin1(InternalError);
    }
}

QString fromSocket(QAbstractSocket::SocketError e)
{
    // Proxy and protocol errors have no case here and end as InternalError.
    switch (e) {
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
        return QString::fromLatin1(NoConnection);
    case QAbstractSocket::ConnectionRefusedError:
        return QString::fromLatin1(CannotConnect);
    case QAbstractSocket::SocketTimeoutError:
        return QString::fromLatin1(Timeout);
    case QAbstractSocket::RemoteHostClosedError:
        return QString::fromLatin1(ConnectionReset);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QString::fromLatin1(SecureFailure);
    default:
        return QString::fromLatin1(InternalError);
    }
}

} // namespace InetErrors
