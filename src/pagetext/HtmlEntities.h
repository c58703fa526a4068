#pragma once
#include <QChar>

// Character references in page text: the named entities of HTML 4 (plus "apos" and the upper-case forms
// of the six basic ones that browsers accept), and numeric references with the fix-ups browsers apply.
namespace HtmlEntities {

struct Reference
{
    char32_t codePoint = 0; // the character meant; 0 when there is no reference here
    qsizetype length = 0;   // characters taken after the "&", the ";" included when it belongs to it
};

// Reads the reference that starts right after an "&" at `p` (the text runs up to `end`).
// Named ones: the whole name with ";" when it is one; else the longest name that may stand without ";"
// ("&copy2005" gives the copyright sign and "2005"). Numeric ones: "#" digits or "#x" hex digits, ";"
// optional. Nothing that matches gives length 0, and the "&" stands for itself.
Reference read(const QChar *p, const QChar *end);

// The character a numeric reference stands for: 0, surrogates and values beyond Unicode become U+FFFD,
// and 0x80-0x9F are read as Windows-1252, as pages written on Windows mean them.
char32_t numericCharacter(quint32 value);

}
