/*
 * Decodes the character reference that follows an "&" in page text. read() sends "#" forms to
 * readNumeric(), which gathers decimal or hex digits and maps the value through
 * numericCharacter(). Names are copied into a short ASCII buffer and looked up by binary search in
 * kEntities, first as a whole name closed by ";", then as the longest prefix whose entry may stand
 * bare. Every result is a code point plus the number of characters taken; length 0 leaves the "&"
 * as plain text.
 */
#include "pagetext/HtmlEntities.h"

#include "common/Win1252.h"

#include <algorithm>
#include <string_view>

namespace HtmlEntities {
namespace {

// One named reference: the name as written after "&" without its ";", and the character it stands
// for.
struct Entity
{
    std::string_view name;
    char32_t codePoint;
    bool bare; // may stand without the closing ";"
};

// Sorted by name, byte order.
constexpr Entity kEntities[] = {
    {"AElig", 0x00C6, true}, {"AMP", 0x0026, true}, {"Aacute", 0x00C1, true}, {"Acirc", 0x00C2, true},
    {"Agrave", 0x00C0, true}, {"Alpha", 0x0391, false}, {"Aring", 0x00C5, true}, {"Atilde", 0x00C3, true},
    {"Auml", 0x00C4, true}, {"Beta", 0x0392, false}, {"COPY", 0x00A9, true}, {"Ccedil", 0x00C7, true},
    {"Chi", 0x03A7, false}, {"Dagger", 0x2021, false}, {"Delta", 0x0394, false}, {"ETH", 0x00D0, true},
    {"Eacute", 0x00C9, true}, {"Ecirc", 0x00CA, true}, {"Egrave", 0x00C8, true}, {"Epsilon", 0x0395, false},
    {"Eta", 0x0397, false}, {"Euml", 0x00CB, true}, {"GT", 0x003E, true}, {"Gamma", 0x0393, false},
    {"Iacute", 0x00CD, true}, {"Icirc", 0x00CE, true}, {"Igrave", 0x00CC, true}, {"Iota", 0x0399, false},
    {"Iuml", 0x00CF, true}, {"Kappa", 0x039A, false}, {"LT", 0x003C, true}, {"Lambda", 0x039B, false},
    {"Mu", 0x039C, false}, {"Ntilde", 0x00D1, true}, {"Nu", 0x039D, false}, {"OElig", 0x0152, false},
    {"Oacute", 0x00D3, true}, {"Ocirc", 0x00D4, true}, {"Ograve", 0x00D2, true}, {"Omega", 0x03A9, false},
    {"Omicron", 0x039F, false}, {"Oslash", 0x00D8, true}, {"Otilde", 0x00D5, true}, {"Ouml", 0x00D6, true},
    {"Phi", 0x03A6, false}, {"Pi", 0x03A0, false}, {"Prime", 0x2033, false}, {"Psi", 0x03A8, false},
    {"QUOT", 0x0022, true}, {"REG", 0x00AE, true}, {"Rho", 0x03A1, false}, {"Scaron", 0x0160, false},
    {"Sigma", 0x03A3, false}, {"THORN", 0x00DE, true}, {"Tau", 0x03A4, false}, {"Theta", 0x0398, false},
    {"Uacute", 0x00DA, true}, {"Ucirc", 0x00DB, true}, {"Ugrave", 0x00D9, true}, {"Upsilon", 0x03A5, false},
    {"Uuml", 0x00DC, true}, {"Xi", 0x039E, false}, {"Yacute", 0x00DD, true}, {"Yuml", 0x0178, false},
    {"Zeta", 0x0396, false}, {"aacute", 0x00E1, true}, {"acirc", 0x00E2, true}, {"acute", 0x00B4, true},
    {"aelig", 0x00E6, true}, {"agrave", 0x00E0, true}, {"alefsym", 0x2135, false}, {"alpha", 0x03B1, false},
    {"amp", 0x0026, true}, {"and", 0x2227, false}, {"ang", 0x2220, false}, {"apos", 0x0027, false},
    {"aring", 0x00E5, true}, {"asymp", 0x2248, false}, {"atilde", 0x00E3, true}, {"auml", 0x00E4, true},
    {"bdquo", 0x201E, false}, {"beta", 0x03B2, false}, {"brvbar", 0x00A6, true}, {"bull", 0x2022, false},
    {"cap", 0x2229, false}, {"ccedil", 0x00E7, true}, {"cedil", 0x00B8, true}, {"cent", 0x00A2, true},
    {"chi", 0x03C7, false}, {"circ", 0x02C6, false}, {"clubs", 0x2663, false}, {"cong", 0x2245, false},
    {"copy", 0x00A9, true}, {"crarr", 0x21B5, false}, {"cup", 0x222A, false}, {"curren", 0x00A4, true},
    {"dArr", 0x21D3, false}, {"dagger", 0x2020, false}, {"darr", 0x2193, false}, {"deg", 0x00B0, true},
    {"delta", 0x03B4, false}, {"diams", 0x2666, false}, {"divide", 0x00F7, true}, {"eacute", 0x00E9, true},
    {"ecirc", 0x00EA, true}, {"egrave", 0x00E8, true}, {"empty", 0x2205, false}, {"emsp", 0x2003, false},
    {"ensp", 0x2002, false}, {"epsilon", 0x03B5, false}, {"equiv", 0x2261, false}, {"eta", 0x03B7, false},
    {"eth", 0x00F0, true}, {"euml", 0x00EB, true}, {"euro", 0x20AC, false}, {"exist", 0x2203, false},
    {"fnof", 0x0192, false}, {"forall", 0x2200, false}, {"frac12", 0x00BD, true}, {"frac14", 0x00BC, true},
    {"frac34", 0x00BE, true}, {"frasl", 0x2044, false}, {"gamma", 0x03B3, false}, {"ge", 0x2265, false},
    {"gt", 0x003E, true}, {"hArr", 0x21D4, false}, {"harr", 0x2194, false}, {"hearts", 0x2665, false},
    {"hellip", 0x2026, false}, {"iacute", 0x00ED, true}, {"icirc", 0x00EE, true}, {"iexcl", 0x00A1, true},
    {"igrave", 0x00EC, true}, {"image", 0x2111, false}, {"infin", 0x221E, false}, {"int", 0x222B, false},
    {"iota", 0x03B9, false}, {"iquest", 0x00BF, true}, {"isin", 0x2208, false}, {"iuml", 0x00EF, true},
    {"kappa", 0x03BA, false}, {"lArr", 0x21D0, false}, {"lambda", 0x03BB, false}, {"lang", 0x27E8, false},
    {"laquo", 0x00AB, true}, {"larr", 0x2190, false}, {"lceil", 0x2308, false}, {"ldquo", 0x201C, false},
    {"le", 0x2264, false}, {"lfloor", 0x230A, false}, {"lowast", 0x2217, false}, {"loz", 0x25CA, false},
    {"lrm", 0x200E, false}, {"lsaquo", 0x2039, false}, {"lsquo", 0x2018, false}, {"lt", 0x003C, true},
    {"macr", 0x00AF, true}, {"mdash", 0x2014, false}, {"micro", 0x00B5, true}, {"middot", 0x00B7, true},
    {"minus", 0x2212, false}, {"mu", 0x03BC, false}, {"nabla", 0x2207, false}, {"nbsp", 0x00A0, true},
    {"ndash", 0x2013, false}, {"ne", 0x2260, false}, {"ni", 0x220B, false}, {"not", 0x00AC, true},
    {"notin", 0x2209, false}, {"nsub", 0x2284, false}, {"ntilde", 0x00F1, true}, {"nu", 0x03BD, false},
    {"oacute", 0x00F3, true}, {"ocirc", 0x00F4, true}, {"oelig", 0x0153, false}, {"ograve", 0x00F2, true},
    {"oline", 0x203E, false}, {"omega", 0x03C9, false}, {"omicron", 0x03BF, false}, {"oplus", 0x2295, false},
    {"or", 0x2228, false}, {"ordf", 0x00AA, true}, {"ordm", 0x00BA, true}, {"oslash", 0x00F8, true},
    {"otilde", 0x00F5, true}, {"otimes", 0x2297, false}, {"ouml", 0x00F6, true}, {"para", 0x00B6, true},
    {"part", 0x2202, false}, {"permil", 0x2030, false}, {"perp", 0x22A5, false}, {"phi", 0x03C6, false},
    {"pi", 0x03C0, false}, {"piv", 0x03D6, false}, {"plusmn", 0x00B1, true}, {"pound", 0x00A3, true},
    {"prime", 0x2032, false}, {"prod", 0x220F, false}, {"prop", 0x221D, false}, {"psi", 0x03C8, false},
    {"quot", 0x0022, true}, {"rArr", 0x21D2, false}, {"radic", 0x221A, false}, {"rang", 0x27E9, false},
    {"raquo", 0x00BB, true}, {"rarr", 0x2192, false}, {"rceil", 0x2309, false}, {"rdquo", 0x201D, false},
    {"real", 0x211C, false}, {"reg", 0x00AE, true}, {"rfloor", 0x230B, false}, {"rho", 0x03C1, false},
    {"rlm", 0x200F, false}, {"rsaquo", 0x203A, false}, {"rsquo", 0x2019, false}, {"sbquo", 0x201A, false},
    {"scaron", 0x0161, false}, {"sdot", 0x22C5, false}, {"sect", 0x00A7, true}, {"shy", 0x00AD, true},
    {"sigma", 0x03C3, false}, {"sigmaf", 0x03C2, false}, {"sim", 0x223C, false}, {"spades", 0x2660, false},
    {"sub", 0x2282, false}, {"sube", 0x2286, false}, {"sum", 0x2211, false}, {"sup", 0x2283, false},
    {"sup1", 0x00B9, true}, {"sup2", 0x00B2, true}, {"sup3", 0x00B3, true}, {"supe", 0x2287, false},
    {"szlig", 0x00DF, true}, {"tau", 0x03C4, false}, {"there4", 0x2234, false}, {"theta", 0x03B8, false},
    {"thetasym", 0x03D1, false}, {"thinsp", 0x2009, false}, {"thorn", 0x00FE, true}, {"tilde", 0x02DC, false},
    {"times", 0x00D7, true}, {"trade", 0x2122, false}, {"uArr", 0x21D1, false}, {"uacute", 0x00FA, true},
    {"uarr", 0x2191, false}, {"ucirc", 0x00FB, true}, {"ugrave", 0x00F9, true}, {"uml", 0x00A8, true},
    {"upsih", 0x03D2, false}, {"upsilon", 0x03C5, false}, {"uuml", 0x00FC, true}, {"weierp", 0x2118, false},
    {"xi", 0x03BE, false}, {"yacute", 0x00FD, true}, {"yen", 0x00A5, true}, {"yuml", 0x00FF, true},
    {"zeta", 0x03B6, false}, {"zwj", 0x200D, false}, {"zwnj", 0x200C, false},
};

// Sizes the name buffer in read() and caps both lookups, so a name longer than this can never be
// found; it must grow with any longer entry added to the table.
constexpr qsizetype kLongestName = 8; // "thetasym"

// The binary search only works while kEntities stays in byte order, where upper-case letters sort
// before lower-case ones. Letter case counts, so "Amp" finds nothing; null when the exact name is
// absent.
const Entity *find(std::string_view name)
{
    const auto *it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                                      [](const Entity &e, std::string_view n) { return e.name < n; });
    return (it != std::end(kEntities) && it->name == name) ? it : nullptr;
}

// Digits are gathered too, since names such as "frac12" and "sup1" hold them, and so that
// "&copy2005" is read whole before the prefix search cuts it back.
bool isAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Reads "#" digits or "#x"/"#X" hex digits, with an optional ";", and counts the length from the
// "#" on. Example: "#x41;" takes 5 characters and gives 0x41; "#150" takes 4 and hands 150 (0x96)
// to numericCharacter(), which passes it to Win1252.
Reference readNumeric(const QChar *p, const QChar *end)
{
    // p stands on the "#".
    const QChar *q = p + 1;
    const bool hex = q < end && (q->unicode() == u'x' || q->unicode() == u'X');
    if (hex)
        ++q;
    const QChar *digits = q;
    quint32 value = 0;
    for (; q < end; ++q) {
        const int d = hex ? hexValue(q->unicode()) : (q->unicode() >= u'0' && q->unicode() <= u'9' ? q->unicode() - u'0' : -1);
        if (d < 0)
            break;
        // Once the value passes 0x10FFFF it stays there. The largest value still multiplied gives
        // at most 0x10FFFF * 16 + 15, well inside 32 bits, and numericCharacter() turns anything
        // above 0x10FFFF into U+FFFD.
        if (value <= 0x10FFFF) // past that it is out of range anyway; stop growing so it cannot wrap
            value = value * (hex ? 16 : 10) + quint32(d);
    }
    // No digits at all ("&#;" or "&#x") is no reference: length 0, so the "&" is written as itself
    // and the "#" follows as text.
    if (q == digits)
        return {};
    // The ";" is optional but counted when present, so it does not show up in the text.
    if (q < end && q->unicode() == u';')
        ++q;
    return {numericCharacter(value), q - p};
}

} // namespace

// Never returns 0, so a Reference with a nonzero length always carries a character to write.
// Example: 0, 0xD800 and 0x110000 all give U+FFFD.
char32_t numericCharacter(quint32 value)
{
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    // The C1 range goes to Win1252::character() as a single byte; every other value in range comes
    // back unchanged.
    if (value >= 0x80 && value <= 0x9F)
        return Win1252::character(static_cast<unsigned char>(value));
    return char32_t(value);
}

Reference read(const QChar *p, const QChar *end)
{
    if (p >= end)
        return {};
    if (p->unicode() == u'#')
        return readNumeric(p, end);

    // Holds up to kLongestName + 1 characters. The loop below stops at n == 9, which marks a run
    // longer than any name; the rest of such a run is not looked at.
    char name[kLongestName + 1];
    qsizetype n = 0;
    while (p + n < end && n <= kLongestName && isAsciiAlnum(p[n].unicode())) {
        name[n] = char(p[n].unicode());
        ++n;
    }
    // An "&" followed by a blank, punctuation or a non-ASCII letter is no reference.
    if (n == 0)
        return {};
    // The exact name with ";" is tried before any prefix, so "&notin;" gives the notin entry with
    // 6 characters taken, not "not" plus text. A run of 9 skips this test, since no name is that
    // long.
    if (n <= kLongestName && p + n < end && p[n].unicode() == u';') {
        if (const Entity *e = find(std::string_view(name, size_t(n))))
            return {e->codePoint, n + 1};
    }
    // Otherwise the longest bare prefix of at least 2 characters wins; 2 is the shortest name
    // length ("lt", "gt"). Example: "&notit;" has no exact match, lengths 5 and 4 fail, and "not"
    // at 3 is bare, so it is returned with length 3 and "it;" stays text.
    for (qsizetype len = std::min(n, kLongestName); len >= 2; --len) {
        const Entity *e = find(std::string_view(name, size_t(len)));
        if (e && e->bare)
            return {e->codePoint, len};
    }
    // Neither an exact name with ";" nor a bare prefix, as in "&euro" without ";": length 0, and
    // the name follows the "&" as text.
    return {};
}

} // namespace HtmlEntities
