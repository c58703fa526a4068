#pragma once
#include <QAbstractSocket>
#include <QNetworkReply>
#include <QString>

// The error codes an exchange reports in InetError, as decimal text. They keep the numbers of the
// Windows internet library that callers and logs have always used; "0" means the request went out and
// an answer (of any status) came back.
namespace InetErrors {
inline constexpr const char *None = "0";
inline constexpr const char *Timeout = "12002";          // no answer within the time-out
inline constexpr const char *InvalidUrl = "12005";       // the host part cannot be a host name
inline constexpr const char *NoConnection = "12007";     // name not resolved, network unreachable
inline constexpr const char *Cancelled = "12017";        // the caller's cancel stopped it
inline constexpr const char *CannotConnect = "12029";    // connection refused
inline constexpr const char *ConnectionAborted = "12030"; // closed by the other side
inline constexpr const char *ConnectionReset = "12031";  // reset by the other side
inline constexpr const char *InvalidResponse = "12152";  // not an HTTP answer
inline constexpr const char *RedirectFailed = "12156";   // a redirect that may not be followed
inline constexpr const char *SecureFailure = "12157";    // TLS handshake or certificate check failed
inline constexpr const char *InternalError = "12004";    // anything else

// The code for a failure as the network layer or a socket reports it.
QString fromReply(QNetworkReply::NetworkError e);
QString fromSocket(QAbstractSocket::SocketError e);
} // namespace InetErrors
