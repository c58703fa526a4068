#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The channel between the browser and its companion host: the host's standard input and output, each
// message a 4-byte length in the machine's own byte order followed by that many bytes of UTF-8 JSON.
// Nothing else may appear on the host's standard output.
namespace NativeMessaging {

// Browsers send at most 64 MiB in one message and take at most 1 MiB back.
constexpr quint32 MaxIncoming = 64u * 1024 * 1024;
constexpr quint32 MaxOutgoing = 1024u * 1024;

// Cuts the incoming bytes into messages as they arrive, in any pieces.
class Reader
{
public:
    // The messages the bytes complete, in order. Once broken, takes nothing more.
    QList<QByteArray> feed(const QByteArray &bytes);
    // A length over the limit was announced: the rest of the stream can't be trusted.
    bool broken() const { return !m_problem.isEmpty(); }
    QString problem() const { return m_problem; }
    // Bytes of an unfinished message (or length) are waiting.
    bool midMessage() const { return !m_buffer.isEmpty(); }
    // What the end of the stream leaves unfinished ("" when it ends between messages).
    QString endProblem() const;

private:
    QByteArray m_buffer;
    QString m_problem;
};

// A message ready to write: its length, then the compact JSON (empty when over the limit).
QByteArray frame(const QJsonObject &message);

// What the extension sends of a page (every member a text; a missing one is empty).
struct PageMessage
{
    QString title;
    QString text;
    QString selection;
    QString url;
};
// The page of a message; nothing (and why) when it is not a JSON object of texts.
std::optional<PageMessage> readPage(const QByteArray &json, QString *problem);

} // namespace NativeMessaging
