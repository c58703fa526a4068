/*
 * Writes the HTTP debug log as separate appended blocks, masking passwords and cookie values
 * before any text reaches the file. begin and end build the two blocks of one exchange and hand
 * them to append, which opens the file for that block alone, writes it as Windows-1252 and closes
 * it when the QFile goes out of scope. maskPasswords hides each "pass=" value. maskCookies works
 * line by line and changes only Cookie and Set-Cookie lines.
 */
#include "net/HttpLog.h"

#include "common/CrLf.h"
#include "common/FileWrite.h"
#include "common/Win1252.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {
const QString stars = QStringLiteral("********");

// "a=1; b=2" -> "a=********; b=********"
QString maskPairs(const QString &pairs)
{
    // Splitting on ';' keeps each pair's leading space, so "a=1; b=2" rejoins with its spacing
    // intact; a part without '=' stays as it is.
    QStringList parts = pairs.split(QLatin1Char(';'));
    for (QString &p : parts) {
        const int eq = p.indexOf(QLatin1Char('='));
        if (eq >= 0)
            p = p.left(eq + 1) + stars;
    }
    return parts.join(QLatin1Char(';'));
}
} // namespace

HttpLog::HttpLog(QString path)
    : m_path(std::move(path))
{
}

void HttpLog::append(const QString &text) const
{
    // When the file's folder is missing, the block is dropped without a word and the folder is not
    // created.
    if (!QFileInfo(QFileInfo(m_path).absolutePath()).isDir())
        return;
    QFile f(m_path);
    // A file that won't open also drops the block; nothing is reported.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append, PrivateFileModes))
        return;
    f.write(Win1252::fromUnicode(text));
}

void HttpLog::begin(const QString &url, const QString &method, const QString &UserID) const
{
    // The URL is masked because a GET's query can carry a "pass=" field.
    append(CrLf + QStringLiteral("Http Begin - ") + maskPasswords(url) + QStringLiteral(" - ") + method
           + QStringLiteral(" - ") + UserID + CrLf + CrLf);
}

void HttpLog::end(int HttpStatus, const QString &RedirectURL, const QString &RawHeaders,
                  const QString &cookieHeader, const QString &UserID) const
{
    // The raw headers get both masks, since a Location line can hold "pass=" too; the member's
    // Cookie line needs only the cookie mask.
    append(CrLf + QStringLiteral("Status Code = ") + QString::number(HttpStatus) + CrLf
           + QStringLiteral("ReDirect URL = ")
           + maskPasswords(RedirectURL) + CrLf + maskPasswords(maskCookies(RawHeaders))
           + maskCookies(cookieHeader) + CrLf + CrLf + QStringLiteral("Http End - ") + UserID + CrLf + CrLf);
}

QString HttpLog::maskPasswords(const QString &text)
{
    QString out = text;
    int from = 0;
    while ((from = out.indexOf(QLatin1String("pass="), from, Qt::CaseInsensitive)) >= 0) {
        // 5 is the length of "pass=".
        const int start = from + 5;
        int stop = start;
        while (stop < out.size() && out[stop] != QLatin1Char('&') && out[stop] != QLatin1Char('\r')
               && out[stop] != QLatin1Char('\n'))
            ++stop;
        // An empty value is replaced as well: "pass=&x" becomes "pass=********&x".
        out.replace(start, stop - start, stars);
        // The search resumes after the stars, so "pass=ab&pass=c" becomes
        // "pass=********&pass=********".
        from = start + stars.size();
    }
    return out;
}

QString HttpLog::maskCookies(const QString &headerLines)
{
    // Splitting on LF and putting each CR back afterwards keeps the CR LF line ends exactly.
    QStringList lines = headerLines.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        const bool cr = line.endsWith(QLatin1Char('\r'));
        if (cr)
            line.chop(1);
        const int colon = line.indexOf(QLatin1Char(':'));
        // colon > 0 skips lines without a name, such as the status line and the empty line that
        // ends the headers.
        if (colon > 0) {
            const QString name = line.left(colon).trimmed();
            const QString rest = line.mid(colon + 1);
            if (name.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0) {
                line = line.left(colon + 1) + maskPairs(rest);
            } else if (name.compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) == 0) {
                // Only the cookie's own value; the attributes after the first ";" stay readable.
                const int semi = rest.indexOf(QLatin1Char(';'));
                // "Set-Cookie: id=abc; Path=/" becomes "Set-Cookie: id=********; Path=/".
                line = line.left(colon + 1) + maskPairs(semi < 0 ? rest : rest.left(semi))
                       + (semi < 0 ? QString() : rest.mid(semi));
            }
        }
        if (cr)
            line += QLatin1Char('\r');
    }
    return lines.join(QLatin1Char('\n'));
}
