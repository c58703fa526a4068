#pragma once
#include <QString>

// A mail as its reader sees it: the header lines as they came, then the text of the body, taken out of
// the MIME encodings mail clients send it in.
// - Content-Transfer-Encoding quoted-printable or base64 is undone and the bytes are read in the charset
//   of Content-Type (UTF-8 when it names none or one not known; Latin-1 and ASCII as Windows-1252, as
//   mail readers take them). A body sent as it is (7bit, 8bit, binary, no encoding named) stays the text
//   it was retrieved as.
// - A multipart body (any subtype, nested ones too) gives the text of its text/plain parts, each by its
//   own encoding and charset, one after the other; only when it has none, the shown text of its
//   text/html parts. Other parts (attachments) give nothing.
// Header field names and values are read in any letter case, folded lines joined.
//
// The mail is untrusted: a body that does not decode (base64 with characters outside its alphabet, a
// multipart without a boundary or whose closing boundary never comes, multiparts nested deeper than a
// mail client writes them) is kept as it came, and so is a mail without the empty line that ends its
// header. The work grows with the mail's length only.
namespace MailBody {

// The header (up to the first empty line), "\r\n\r\n", the readable text of the body.
QString readableMail(const QString &mail);

} // namespace MailBody
