#pragma once
#include <QString>

// The debug log of HTTP exchanges "HttpLog.txt" in the program's "Debug" folder. Written only when
// that folder exists; opened for appending and closed again for every block, so a crash loses nothing.
// Secrets never reach it: the value of every "pass=" field becomes eight asterisks, and so does the
// value of every cookie (in Set-Cookie and Cookie lines). Bodies are never logged.
class HttpLog
{
public:
    explicit HttpLog(QString path);

    const QString &path() const { return m_path; }

    // Empty line, "Http Begin - <url> - <method> - <member>", empty line.
    void begin(const QString &url, const QString &method, const QString &UserID) const;
    // Only when an answer arrived: empty line, "Status Code = ", "ReDirect URL = ", the raw headers
    // (ending with their empty line), the member's Cookie header line (or an empty line), an empty
    // line, "Http End - <member>", empty line.
    void end(int HttpStatus, const QString &RedirectURL, const QString &RawHeaders,
             const QString &cookieHeader, const QString &UserID) const;

    // "pass=secret&x" -> "pass=********&x" (letter case of "pass" ignored).
    static QString maskPasswords(const QString &text);
    // Masks the values of Set-Cookie and Cookie header lines; other lines stay as they are.
    static QString maskCookies(const QString &headerLines);

private:
    void append(const QString &text) const;

    QString m_path;
};
