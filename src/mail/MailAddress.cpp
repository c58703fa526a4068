/*
 * Checks addresses and flattens header text before either reaches an SMTP command or header line.
 */
#include "mail/MailAddress.h"

namespace MailAddress {

bool isPlainAddress(const QString &address)
{
    if (address.isEmpty() || address.size() > 254)
        return false;
    for (const QChar c : address) {
        if (c.unicode() < 0x21 || c.unicode() == 0x7f || c.isSpace())
            return false;
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char(',') || c == QLatin1Char(';')
            || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            return false;
    }
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // The first "@" must also be the last, with text on both sides: "a@b" gives at 1 and passes,
    // while "@b" or "a@" fail.
    return at > 0 && at == address.lastIndexOf(QLatin1Char('@')) && at < address.size() - 1;
}

QString oneLine(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return out;
}

} // namespace MailAddress
