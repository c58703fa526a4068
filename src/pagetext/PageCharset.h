#pragma once
#include <QByteArray>
#include <QString>

// Decoding a fetched page: by the charset its answer declares (the Content-Type header, else a meta
// element near the start of the page), Windows-1252 when it declares none or one that is not known.
// The whole body is decoded at once, so characters of several bytes are never split.
namespace PageCharset {

QByteArray declaredCharset(const QByteArray &contentType, const QByteArray &body);
QString decode(const QByteArray &body, const QByteArray &contentType);

} // namespace PageCharset
