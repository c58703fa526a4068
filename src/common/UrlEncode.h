#pragma once
#include <QByteArray>
#include <QString>

// Encoders for what the program sends: form values and addresses to the site, the SMTP login.
// Both work on the text's Windows-1252 bytes.

// Letters and digits stay, a blank becomes "+", every other byte becomes "%XX" (upper-case hex).
// So "&", "=", "+", "%", "#", "?" and every byte above 127 are always escaped; "." gives "%2E".
QString URL_Encode(const QString &Text);

// Standard Base64 with "=" padding on one line, no line breaks.
QString Base64_Encode(const QString &Text);
QString Base64_Encode(const QByteArray &bytes);
