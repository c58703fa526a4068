/*
 * Builds request URLs from a scheme, a host and a path as raw bytes. validHostPort() checks the
 * host's form, encodeObject() percent-encodes the path and query, and make() joins them and parses
 * the result strictly.
 */
#include "net/RequestUrl.h"

#include "common/Win1252.h"

#include <QRegularExpression>

namespace {
bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
} // namespace

namespace RequestUrl {

bool validHostPort(const QString &hostPort)
{
    static const QRegularExpression form(QStringLiteral(
        "^(?:\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)(?::(\\d{1,5}))?$"));
    const QRegularExpressionMatch m = form.match(hostPort);
    if (!m.hasMatch())
        return false;
    // The port is checked by its value, so "host:00080" passes as 80, while "host:0" and
    // "host:70000" fail.
    const QString port = m.captured(1);
    return port.isEmpty() || (port.toInt() > 0 && port.toInt() <= 65535);
}

QByteArray encodeObject(const QString &object)
{
    static const QByteArray allowed = "-._~:/?#[]@!$&'()*+,;=";
    const QByteArray raw = Win1252::fromUnicode(object);
    QByteArray out;
    out.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // A % starts an escape only when two hex digits follow it: "a%2Fb" stays as it is, and
        // "100%" becomes "100%25".
        if (c == '%') {
            if (i + 2 < raw.size() && isHex(raw[i + 1]) && isHex(raw[i + 2]))
                out += c;
            else
                out += "%25";
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || allowed.contains(c)) {
            out += c;
        } else {
            // Every other byte, Windows-1252 ones above 127 included, becomes an uppercase escape:
            // a space gives "%20", and é gives "%E9".
            out += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
        }
    }
    return out;
}

QUrl make(const QString &scheme, const QString &hostPort, const QString &object)
{
    return QUrl::fromEncoded(scheme.toLatin1() + "://" + hostPort.toLatin1() + encodeObject(object), QUrl::StrictMode);
}

} // namespace RequestUrl
