#include "mail/MailReplies.h"

namespace MailReplies {

namespace {
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

qsizetype replyEnd(const QByteArray &buffer, Framing framing, qsizetype looked)
{
    looked = qBound(qsizetype(0), looked, buffer.size());
    // A line end or end line may have begun in the part already looked at.
    const qsizetype firstEnd = buffer.indexOf("\r\n", qMax(qsizetype(0), looked - 1));
    if (firstEnd < 0)
        return -1;
    switch (framing) {
    case Framing::Pop3Line:
        return firstEnd + 2;
    case Framing::Pop3Multi: {
        if (!buffer.startsWith('+'))
            return buffer.indexOf("\r\n") + 2;
        // The end line may follow the status line at once (an empty listing): its CR LF is the status
        // line's, so no end is found before the status line has ended.
        const qsizetype end = buffer.indexOf("\r\n.\r\n", qMax(qsizetype(0), looked - 4));
        return end < 0 ? -1 : end + 5;
    }
    case Framing::Smtp: {
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n", start);
            if (end < 0)
                return -1;
            const QByteArray line = buffer.mid(start, end - start);
            const bool continued = line.size() >= 4 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2])
                                   && line[3] == '-';
            if (!continued)
                return end + 2;
            start = end + 2;
        }
    }
    }
    return -1;
}

QByteArray pop3Body(const QByteArray &reply)
{
    const qsizetype statusEnd = reply.indexOf("\r\n");
    if (statusEnd < 0)
        return {};
    QByteArray body = reply.mid(statusEnd + 2);
    if (body.endsWith(".\r\n"))
        body.chop(3);
    QByteArray out;
    out.reserve(body.size());
    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype end = body.indexOf("\r\n", start);
        end = end < 0 ? body.size() : end + 2;
        const qsizetype skip = body.at(start) == '.' ? 1 : 0;
        out.append(body.constData() + start + skip, end - start - skip);
        start = end;
    }
    return out;
}

QByteArray dotStuffed(const QByteArray &body)
{
    QByteArray out;
    out.reserve(body.size() + 16);
    bool lineStart = true;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body.at(i);
        if (c == '\r' && i + 1 < body.size() && body.at(i + 1) == '\n')
            continue; // the "\n" that follows writes the line end
        if (c == '\n' || c == '\r') {
            out.append("\r\n");
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out.append('.');
        out.append(c);
        lineStart = false;
    }
    return out;
}

QString smtpCode(const QByteArray &reply)
{
    if (reply.size() >= 3 && isDigit(reply[0]) && isDigit(reply[1]) && isDigit(reply[2]))
        return QString::fromLatin1(reply.left(3));
    return {};
}

QString replyText(const QByteArray &reply)
{
    QByteArray r = reply;
    while (r.endsWith('\n') || r.endsWith('\r'))
        r.chop(1);
    return QString::fromUtf8(r);
}

} // namespace MailReplies
