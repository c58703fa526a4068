#pragma once

#include <QString>

// The most digits an item number has: the site's numbers are 64-bit. A longer "number" is refused before
// it reaches a request, a file name or the log.
constexpr qsizetype MaxItemNumberDigits = 19;

// An item number is one to 19 ASCII digits. Only such a number may name a file, so no text from a page
// or a box reaches another folder.
inline bool isItemNumber(const QString &text)
{
    if (text.isEmpty() || text.size() > MaxItemNumberDigits)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
