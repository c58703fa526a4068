/*
 * Frames the browser channel both ways: Reader::feed gathers bytes as they arrive and cuts off
 * each complete length-prefixed message, frame builds an outgoing message, and readPage turns one
 * message's bytes into a PageMessage. Lengths are copied as raw bytes, so they keep the machine's
 * own byte order. The reader keeps unfinished bytes between feeds and stops for good once a length
 * over MaxIncoming is announced.
 */
#include "browserhost/NativeMessaging.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstring>

namespace NativeMessaging {

namespace {
constexpr int LengthBytes = 4;

// Takes the first four bytes as the length; every caller checks that four bytes are there first.
quint32 lengthAt(const QByteArray &bytes)
{
    quint32 length = 0;
    std::memcpy(&length, bytes.constData(), LengthBytes);
    return length;
}
} // namespace

QList<QByteArray> Reader::feed(const QByteArray &bytes)
{
    QList<QByteArray> messages;
    if (broken())
        return messages;
    m_buffer += bytes;
    while (m_buffer.size() >= LengthBytes) {
        const quint32 length = lengthAt(m_buffer);
        // A length over the limit breaks the reader: the buffer is dropped, messages already
        // completed in this call are still returned, and every later feed returns nothing.
        if (length > MaxIncoming) {
            m_problem = QStringLiteral("a message of %1 bytes was announced, more than the %2 a browser sends: "
                                       "the channel is not read any further")
                            .arg(length)
                            .arg(MaxIncoming);
            m_buffer.clear();
            return messages;
        }
        // Compared in 64 bits so that the sum can't wrap. A message still short waits for the next
        // feed: with 6 bytes buffered and a length of 5, 9 bytes are needed, so the loop stops.
        if (quint64(m_buffer.size()) < quint64(LengthBytes) + length)
            break;
        messages.append(m_buffer.mid(LengthBytes, qsizetype(length)));
        m_buffer.remove(0, LengthBytes + qsizetype(length));
    }
    return messages;
}

QString Reader::endProblem() const
{
    if (broken())
        return m_problem;
    if (m_buffer.isEmpty())
        return {};
    if (m_buffer.size() < LengthBytes)
        return QStringLiteral("the channel ended inside a message length");
    // The bytes past the length are the part of the message that arrived.
    return QStringLiteral("the channel ended after %1 of the %2 bytes of a message")
        .arg(m_buffer.size() - LengthBytes)
        .arg(lengthAt(m_buffer));
}

QByteArray frame(const QJsonObject &message)
{
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // A message over MaxOutgoing gives an empty array, never a cut-off one.
    if (quint64(json.size()) > MaxOutgoing)
        return {};
    const quint32 length = quint32(json.size());
    QByteArray out(LengthBytes, '\0');
    std::memcpy(out.data(), &length, LengthBytes);
    return out + json;
}

std::optional<PageMessage> readPage(const QByteArray &json, QString *problem)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        if (problem)
            *problem = QStringLiteral("a message of %1 bytes is not JSON (%2 at byte %3): ignored")
                           .arg(json.size())
                           .arg(error.errorString())
                           .arg(error.offset);
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (problem)
            *problem = QStringLiteral("a message is not a JSON object: ignored");
        return std::nullopt;
    }
    const QJsonObject object = doc.object();
    PageMessage page;
    const struct
    {
        const char *name;
        QString PageMessage::*field;
    } members[] = {{"title", &PageMessage::title},
                   {"text", &PageMessage::text},
                   {"selection", &PageMessage::selection},
                   {"url", &PageMessage::url}};
    for (const auto &m : members) {
        const QJsonValue value = object.value(QLatin1String(m.name));
        // A missing or null member stays empty; any other value that is not a string rejects the
        // whole message, naming the first such member.
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString()) {
            if (problem)
                *problem = QStringLiteral("the message's \"%1\" is not a text: ignored").arg(QLatin1String(m.name));
            return std::nullopt;
        }
        page.*m.field = value.toString();
    }
    return page;
}

} // namespace NativeMessaging
