#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Where a mail server's reply ends in what has arrived so far. A reply may come in any number of pieces
// and several may come in one: each is taken whole, never one arrival as one reply.
namespace MailReplies {

enum class Framing {
    Smtp,      // lines "ddd-..." continue, the first "ddd ..." (or bare "ddd") line ends the reply
    Pop3Line,  // one status line
    Pop3Multi, // "+OK" status line, then lines up to a line of "." alone; "-ERR" is one line
};

// The length of the first complete reply in buffer; -1 while it is incomplete. looked: how much of the
// buffer an earlier call found no end in (a reply that grows is not searched from its start again, so
// a long one costs its length, not its length squared).
qsizetype replyEnd(const QByteArray &buffer, Framing framing, qsizetype looked = 0);

// A multi-line POP3 reply's text: the status line and the end line taken off, each "." that the server
// put before a line starting with "." taken off again.
QByteArray pop3Body(const QByteArray &reply);

// A mail body for DATA: line ends made CR LF, each line starting with "." given one more.
QByteArray dotStuffed(const QByteArray &body);

// The three-digit code of an SMTP reply ("" when it has none).
QString smtpCode(const QByteArray &reply);

// A reply as it is shown and logged: without its final line end.
QString replyText(const QByteArray &reply);

} // namespace MailReplies
