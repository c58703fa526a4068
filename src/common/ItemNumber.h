#pragma once

#include <QString>

// An item number is one or more ASCII digits. Only such a number may name a file, so no text from a page
// or a box reaches another folder.
inline bool isItemNumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
