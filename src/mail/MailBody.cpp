#include "mail/MailBody.h"

#include "common/CrLf.h"
#include "common/Win1252.h"
#include "pagetext/HtmlText.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace MailBody {

namespace {

// Mail clients nest two or three levels; past this the mail is taken as it came, so a crafted one cannot
// run the recursion down the stack.
constexpr int MaxNesting = 16;
// The longest boundary MIME allows; it also bounds the cost of each search for one.
constexpr qsizetype MaxBoundary = 70;

// What the header of a mail or a part says about its body.
struct BodyFields
{
    QByteArray type = "text/plain"; // in lower case, without parameters
    QByteArray boundary;
    QByteArray charset;  // in lower case
    QByteArray encoding; // in lower case
};

// A parameter's value in a Content-Type value ("" when it has none), its quotes and escapes taken off.
QByteArray typeParameter(QByteArrayView value, QByteArrayView name)
{
    const qsizetype n = value.size();
    qsizetype i = value.indexOf(';');
    if (i < 0)
        return {};
    while (i < n) {
        const qsizetype nameStart = ++i;
        while (i < n && value[i] != '=' && value[i] != ';')
            ++i;
        const QByteArrayView key = value.sliced(nameStart, i - nameStart).trimmed();
        if (i == n || value[i] == ';')
            continue;
        ++i;
        while (i < n && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        QByteArray v;
        if (i < n && value[i] == '"') {
            for (++i; i < n && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < n)
                    ++i;
                v += value[i];
            }
            while (i < n && value[i] != ';')
                ++i;
        } else {
            const qsizetype valueStart = i;
            while (i < n && value[i] != ';')
                ++i;
            v = value.sliced(valueStart, i - valueStart).trimmed().toByteArray();
        }
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

BodyFields bodyFields(QByteArrayView header)
{
    QByteArray contentType;
    QByteArray encoding;
    QByteArray *folded = nullptr; // the field that a line starting with a blank goes on
    qsizetype start = 0;
    while (start < header.size()) {
        qsizetype end = header.indexOf('\n', start);
        if (end < 0)
            end = header.size();
        QByteArrayView line = header.sliced(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith(' ') || line.startsWith('\t')) {
            if (folded)
                folded->append(line);
            continue;
        }
        folded = nullptr;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArrayView name = line.first(colon).trimmed();
        QByteArray *field = name.compare("content-type", Qt::CaseInsensitive) == 0 ? &contentType
                            : name.compare("content-transfer-encoding", Qt::CaseInsensitive) == 0 ? &encoding
                                                                                                  : nullptr;
        // A field given twice counts once, as it came first.
        if (field && field->isEmpty()) {
            *field = line.sliced(colon + 1).toByteArray();
            folded = field;
        }
    }
    BodyFields f;
    const qsizetype semicolon = contentType.indexOf(';');
    const QByteArray type = (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
    if (!type.isEmpty())
        f.type = type;
    f.boundary = typeParameter(contentType, "boundary");
    f.charset = typeParameter(contentType, "charset").toLower();
    f.encoding = encoding.trimmed().toLower();
    return f;
}

// Splits an entity at the empty line after its header; a part may have no header at all.
void splitEntity(QByteArrayView entity, QByteArrayView &header, QByteArrayView &body)
{
    if (entity.startsWith("\r\n")) {
        header = {};
        body = entity.sliced(2);
        return;
    }
    const qsizetype end = entity.indexOf("\r\n\r\n");
    header = end < 0 ? entity : entity.first(end);
    body = end < 0 ? QByteArrayView() : entity.sliced(end + 4);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "=XY" is the byte XY; an "=" that ends a line (blanks after it allowed) joins the line to the next.
// Any other "=" stands for itself, as lenient readers take what careless writers send.
QByteArray fromQuotedPrintable(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] != '=') {
            out += in[i];
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && (in[j] == ' ' || in[j] == '\t'))
            ++j;
        if (j == n || in[j] == '\n') {
            i = j;
            continue;
        }
        if (in[j] == '\r' && j + 1 < n && in[j + 1] == '\n') {
            i = j + 1;
            continue;
        }
        const int high = i + 2 < n ? hexDigit(in[i + 1]) : -1;
        const int low = high < 0 ? -1 : hexDigit(in[i + 2]);
        if (low < 0) {
            out += '=';
            continue;
        }
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

// Base64 in lines; nothing when anything but the alphabet and line breaks stands in it.
std::optional<QByteArray> fromBase64Lines(QByteArrayView in)
{
    QByteArray compact;
    compact.reserve(in.size());
    for (const char c : in)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            compact += c;
    QByteArray::FromBase64Result r = QByteArray::fromBase64Encoding(std::move(compact),
                                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return std::nullopt;
    return std::move(r.decoded);
}

QString inCharset(const QByteArray &bytes, const QByteArray &charset)
{
    // Text that says Latin-1 or ASCII is written by Windows-1252 in practice, in mail as in pages.
    if (charset == "us-ascii" || charset == "ascii" || charset == "iso-8859-1" || charset == "latin1"
        || charset == "windows-1252" || charset == "cp1252")
        return Win1252::toUnicode(bytes);
    if (!charset.isEmpty() && charset != "utf-8") {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// The text of a body by its transfer encoding; nothing when it does not decode.
std::optional<QString> bodyText(QByteArrayView body, const BodyFields &f)
{
    if (f.encoding == "quoted-printable")
        return inCharset(fromQuotedPrintable(body), f.charset);
    if (f.encoding == "base64") {
        const std::optional<QByteArray> bytes = fromBase64Lines(body);
        if (!bytes)
            return std::nullopt;
        return inCharset(*bytes, f.charset);
    }
    // Pop3Client read the mail's bytes as UTF-8: a body sent as it is was already read as its text.
    return QString::fromUtf8(body);
}

struct Texts
{
    QStringList plain;
    QStringList html;
};

bool collectTexts(QByteArrayView header, QByteArrayView body, int depth, Texts &texts);

// The parts between the delimiter lines of boundary, each collected; false when the closing delimiter
// never comes.
bool collectParts(QByteArrayView body, const QByteArray &boundary, int depth, Texts &texts)
{
    if (boundary.isEmpty() || boundary.size() > MaxBoundary || depth >= MaxNesting)
        return false;
    const QByteArray dashes = "--" + boundary;
    qsizetype partStart = -1;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = body.indexOf(dashes, from);
        if (at < 0)
            return false;
        from = at + 1;
        if (at > 0 && (at < 2 || body[at - 2] != '\r' || body[at - 1] != '\n'))
            continue;
        qsizetype after = at + dashes.size();
        const bool closing = body.sliced(after).startsWith("--");
        if (closing)
            after += 2;
        while (after < body.size() && (body[after] == ' ' || body[after] == '\t'))
            ++after;
        // A line that only starts like the delimiter is text of the part.
        if (after < body.size() && !body.sliced(after).startsWith("\r\n"))
            continue;
        if (partStart >= 0) {
            QByteArrayView header;
            QByteArrayView partBody;
            // The line break before a delimiter belongs to the delimiter.
            splitEntity(body.sliced(partStart, std::max(partStart, at - 2) - partStart), header, partBody);
            if (!collectTexts(header, partBody, depth + 1, texts))
                return false;
        }
        if (closing)
            return true;
        partStart = std::min(after + 2, body.size());
        from = partStart;
    }
}

bool collectTexts(QByteArrayView header, QByteArrayView body, int depth, Texts &texts)
{
    const BodyFields f = bodyFields(header);
    if (f.type.startsWith("multipart/"))
        return collectParts(body, f.boundary, depth, texts);
    const bool html = f.type == "text/html";
    if (!html && f.type != "text/plain")
        return true;
    std::optional<QString> text = bodyText(body, f);
    if (!text)
        return false;
    (html ? texts.html : texts.plain).append(std::move(*text));
    return true;
}

} // namespace

QString readableMail(const QString &mail)
{
    const qsizetype headerEnd = mail.indexOf(QStringLiteral("\r\n\r\n"));
    if (headerEnd < 0)
        return mail;
    const QByteArray header = mail.left(headerEnd).toUtf8();
    const QByteArray body = mail.sliced(headerEnd + 4).toUtf8();
    Texts texts;
    if (!collectTexts(header, body, 0, texts))
        return mail;
    if (texts.plain.isEmpty())
        for (QString &html : texts.html)
            texts.plain.append(HtmlText::innerText(html));
    return mail.left(headerEnd) + QStringLiteral("\r\n\r\n") + texts.plain.join(CrLf);
}

} // namespace MailBody
