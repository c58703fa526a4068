/*
 * Finds the charset a fetched page declares and decodes the page's body with it. declaredCharset
 * reads the Content-Type header first, and looks at a meta element in the body's first 2048 bytes
 * only when the header names none. decode lower-cases that name, picks a decoder for it, and falls
 * back to Windows-1252.
 */
#include "pagetext/PageCharset.h"

#include "common/Win1252.h"

#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>

namespace PageCharset {

QByteArray declaredCharset(const QByteArray &contentType, const QByteArray &body)
{
    static const QRegularExpression inHeader(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The captured name stops at a quote, blank or ";", so text/html; charset="UTF-8" yields
    // UTF-8.
    QRegularExpressionMatch m = inHeader.match(QString::fromLatin1(contentType));
    if (m.hasMatch())
        return m.captured(1).toLatin1();
    static const QRegularExpression inMeta(QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Latin-1 turns each byte into exactly one character, so any byte sequence converts before the
    // search.
    m = inMeta.match(QString::fromLatin1(body.left(2048)));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

QString decode(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray cs = declaredCharset(contentType, body).toLower();
    // Pages that say Latin-1 or ASCII are written by Windows-1252 in practice.
    static const QList<QByteArray> ansi = {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1",
                                           "latin1", "latin-1", "us-ascii", "ascii"};
    if (cs.isEmpty() || ansi.contains(cs))
        return Win1252::toUnicode(body);
    if (cs == "utf-8" || cs == "utf8")
        return QString::fromUtf8(body);
    QStringDecoder decoder(cs.constData());
    if (!decoder.isValid())
        return Win1252::toUnicode(body);
    return decoder.decode(body);
}

} // namespace PageCharset
