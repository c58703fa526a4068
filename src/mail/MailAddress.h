#pragma once
#include <QString>

// Addresses and header texts that go into SMTP commands and headers: what would start a command or a
// header line of its own never reaches the server.
namespace MailAddress {

// A plain address "local@domain": one line, no blank, no control character, no "<", ">", "," or ";",
// exactly one "@" with text on both sides.
bool isPlainAddress(const QString &address);

// A header value on one line: line breaks and other control characters become blanks.
QString oneLine(const QString &text);

} // namespace MailAddress
