#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>

// An exchange's address from its parts as callers give them: the host (with its port) checked for a
// form a host can have, the path and query encoded as a request line needs them.
namespace RequestUrl {

// "host", "host:port" or "[v6]:port", with a port from 1 to 65535.
bool validHostPort(const QString &hostPort);
// The path and query as bytes fit for a request line: what is already percent-encoded stays so,
// characters a URL may hold stay as they are, every other byte is percent-encoded.
QByteArray encodeObject(const QString &object);
QUrl make(const QString &scheme, const QString &hostPort, const QString &object);

} // namespace RequestUrl
