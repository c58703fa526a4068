/*
 * Turns page markup into plain text in one pass. Converter::run() walks the characters, sending
 * each "<" to markup() and each "&" to HtmlEntities::read(). Element names are looked up in
 * kElements, and each element's Kind decides what it asks of the Writer; names not in the table
 * are dropped like inline markup. Writer collects the text, collapses whitespace and holds block
 * breaks and blanks back until more text comes, so lines end in "\r\n" and breaks never pile up at
 * the ends. Counters for open pre, list, template and paragraph elements carry state from tag to
 * tag.
 */
#include "pagetext/HtmlText.h"

#include "pagetext/HtmlEntities.h"

#include <algorithm>
#include <string_view>

namespace HtmlText {
namespace {

// What an element does to the text.
enum class Kind : quint8 {
    Inline,    // nothing
    Block,     // stands on lines of its own
    Spaced,    // a block with an empty line around it
    Paragraph, // p: spaced, and closed by the next block that starts
    List,      // ul, ol, dl, ...: spaced unless inside another list
    Cell,      // td, th: one blank before it when the row already has text
    Break,     // br
    Pre,       // pre, listing: spaced, keeps its whitespace
    Skip,      // content is raw text and not shown (script, style, title, ...)
    ShowRaw,   // xmp: content is raw text, shown as it stands
    Plaintext, // everything after it is raw text, shown as it stands
    Template,  // content not shown; may nest
};

struct Element
{
    std::string_view name;
    Kind kind;
    bool closesP; // its start tag ends an open paragraph
};

// Searched with lower-cased names; any name not listed here gets no Kind at all and produces
// nothing, which is how inline elements such as span behave.
constexpr Element kElements[] = {
    {"address", Kind::Block, true},     {"article", Kind::Block, true},     {"aside", Kind::Block, true},
    {"blockquote", Kind::Spaced, true}, {"br", Kind::Break, false},         {"caption", Kind::Block, false},
    {"center", Kind::Block, true},      {"dd", Kind::Block, true},          {"details", Kind::Block, true},
    {"dialog", Kind::Block, true},      {"dir", Kind::List, true},          {"div", Kind::Block, true},
    {"dl", Kind::List, true},           {"dt", Kind::Block, true},          {"fieldset", Kind::Block, true},
    {"figcaption", Kind::Block, true},  {"figure", Kind::Spaced, true},     {"footer", Kind::Block, true},
    {"form", Kind::Block, true},        {"h1", Kind::Spaced, true},         {"h2", Kind::Spaced, true},
    {"h3", Kind::Spaced, true},         {"h4", Kind::Spaced, true},         {"h5", Kind::Spaced, true},
    {"h6", Kind::Spaced, true},         {"header", Kind::Block, true},      {"hgroup", Kind::Block, true},
    {"hr", Kind::Block, true},          {"iframe", Kind::Skip, false},      {"legend", Kind::Block, false},
    {"li", Kind::Block, true},          {"listing", Kind::Pre, true},       {"main", Kind::Block, true},
    {"menu", Kind::List, true},         {"nav", Kind::Block, true},         {"noembed", Kind::Skip, false},
    {"noframes", Kind::Skip, false},    {"noscript", Kind::Skip, false},    {"ol", Kind::List, true},
    {"optgroup", Kind::Block, false},   {"option", Kind::Block, false},     {"p", Kind::Paragraph, true},
    {"plaintext", Kind::Plaintext, true}, {"pre", Kind::Pre, true},         {"script", Kind::Skip, false},
    {"search", Kind::Block, true},      {"section", Kind::Block, true},     {"select", Kind::Block, false},
    {"style", Kind::Skip, false},       {"summary", Kind::Block, true},     {"table", Kind::Block, true},
    {"tbody", Kind::Block, false},      {"td", Kind::Cell, false},          {"template", Kind::Template, false},
    {"textarea", Kind::Skip, false},    {"tfoot", Kind::Block, false},      {"th", Kind::Cell, false},
    {"thead", Kind::Block, false},      {"title", Kind::Skip, false},       {"tr", Kind::Block, false},
    {"ul", Kind::List, true},           {"xmp", Kind::ShowRaw, true},
};
static_assert(std::is_sorted(std::begin(kElements), std::end(kElements),
                             [](const Element &a, const Element &b) { return a.name < b.name; }));

// Sizes the lower-case name buffer in tag(). A longer name never matches, so this must grow with
// any longer entry.
constexpr qsizetype kLongestTag = 10; // "blockquote", "figcaption"

const Element *findElement(std::string_view name)
{
    const auto *it = std::lower_bound(std::begin(kElements), std::end(kElements), name,
                                      [](const Element &e, std::string_view n) { return e.name < n; });
    return (it != std::end(kElements) && it->name == name) ? it : nullptr;
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Only an ASCII letter after "<" or "</" starts a tag; anything else there is a comment, skipped
// markup or a literal "<".
bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Builds the text. Block breaks are held back until the next text, so that breaks of neighbouring
// blocks merge and none stand at the ends; a collapsed blank is held back the same way, so that no line
// begins or ends with one.
class Writer
{
public:
    explicit Writer(qsizetype sizeHint) { m_out.reserve(sizeHint + 16); }

    void run(const QChar *s, qsizetype n)
    {
        beforeText();
        m_out.append(s, n);
    }
    // Characters above U+FFFF go in as a surrogate pair, since QString holds UTF-16: U+1F600
    // becomes two QChars.
    void put(char32_t c)
    {
        beforeText();
        if (c > 0xFFFF) {
            m_out.append(QChar(QChar::highSurrogate(c)));
            m_out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            m_out.append(QChar(char16_t(c)));
        }
    }
    // Only marks a blank as wanted, and only when the current line already has text. Whitespace at
    // a line start is dropped, and several blanks in a row give one.
    void space()
    {
        if (lineHasText())
            m_pendingSpace = true;
    }
    // Writes any held block breaks first, then its own, and counts it as trailing so that a later
    // block(2) adds only what is missing. Example: "a<br><p>b" gives "a", one break from <br>,
    // then one more from <p>: "a\r\n\r\nb".
    void lineBreak()
    {
        flushBreaks();
        m_out.append(QLatin1String("\r\n"));
        ++m_trailingBreaks;
        m_pendingSpace = false;
    }
    // Keeps the largest request since the last text, not the sum: "a</p><div>b" asks for 2, then
    // 1, and gives one empty line between a and b.
    void block(int breaks) { m_pendingBreaks = std::max(m_pendingBreaks, breaks); }
    void cellStart() { space(); }
    // Held breaks and a held blank at the end are never written, so the text ends on its last
    // character.
    QString take() { return std::move(m_out); }

private:
    bool lineHasText() const { return m_trailingBreaks == 0 && !m_out.isEmpty(); }
    // Adds only the breaks still missing after those already at the end, and none before the first
    // text, so the output never starts with a block break. A held blank is dropped here, so no
    // line ends in a blank.
    void flushBreaks()
    {
        if (m_pendingBreaks == 0)
            return;
        if (!m_out.isEmpty()) {
            for (; m_trailingBreaks < m_pendingBreaks; ++m_trailingBreaks)
                m_out.append(QLatin1String("\r\n"));
        }
        m_pendingBreaks = 0;
        m_pendingSpace = false;
    }
    // Every piece of text passes through here: held breaks first, then the held blank; the line
    // then counts as having text again.
    void beforeText()
    {
        flushBreaks();
        if (m_pendingSpace)
            m_out.append(QLatin1Char(' '));
        m_pendingSpace = false;
        m_trailingBreaks = 0;
    }

    QString m_out;
    // Breaks asked for since the last text: 1 puts the next text on a new line, 2 leaves an empty
    // line before it.
    int m_pendingBreaks = 0;
    // CR LF pairs already at the end of m_out; zero while the current line has text.
    int m_trailingBreaks = 0;
    // A collapsed blank waiting for the next text on the same line.
    bool m_pendingSpace = false;
};

class Converter
{
public:
    Converter(const QChar *begin, const QChar *end)
        : m_p(begin), m_end(end), m_writer(end - begin)
    {
    }

    // Each handler moves m_p past what it read. "<" and "&" are handled even inside a template, so
    // nested template tags are counted and the end tag is found; every other character there is
    // skipped one at a time.
    QString run()
    {
        while (m_p < m_end) {
            const char16_t c = m_p->unicode();
            if (c == u'<') {
                markup();
            } else if (c == u'&') {
                reference();
            } else if (m_templates > 0) {
                ++m_p;
            } else if (m_preDepth > 0) {
                preChar();
            } else {
                textRun();
            }
        }
        return m_writer.take();
    }

private:
    // Ordinary text: whitespace collapses, no-break spaces stay as blanks.
    void textRun()
    {
        const QChar *start = m_p;
        while (m_p < m_end) {
            const char16_t c = m_p->unicode();
            if (c == u'<' || c == u'&' || c == 0 || c == 0xA0 || isSpace(c))
                break;
            ++m_p;
        }
        if (m_p > start) {
            m_writer.run(start, m_p - start);
            return;
        }
        // The run was empty, so this character is whitespace, NUL or U+00A0 (run() never sends "<"
        // or "&" here). A no-break space becomes a blank that does not collapse, NUL is dropped,
        // and whitespace becomes at most one blank.
        const char16_t c = m_p->unicode();
        ++m_p;
        if (c == 0xA0)
            m_writer.put(u' ');
        else if (c != 0)
            m_writer.space();
    }

    // Preformatted text: every character counts, line breaks of the markup break the text.
    void preChar()
    {
        const char16_t c = m_p->unicode();
        ++m_p;
        writePre(c);
    }

    void writePre(char16_t c)
    {
        // CR LF, a lone CR and a lone LF each give one line break.
        if (c == u'\r') {
            if (m_p < m_end && m_p->unicode() == u'\n')
                ++m_p;
            m_writer.lineBreak();
        } else if (c == u'\n') {
            m_writer.lineBreak();
        } else if (c == 0xA0) {
            m_writer.put(u' ');
        } else if (c != 0) {
            m_writer.put(c);
        }
    }

    void writeRaw(const QChar *from, const QChar *to)
    {
        // preChar() reads through m_p, and writePre() steps over the LF of a CR LF pair there, so
        // m_p is pointed at the range and put back afterwards.
        const QChar *saved = m_p;
        for (m_p = from; m_p < to;)
            preChar();
        m_p = saved;
    }

    void reference()
    {
        // Length 0 means no reference: only the "&" is consumed and written as itself. Inside a
        // template the reference is consumed and dropped.
        const HtmlEntities::Reference ref = HtmlEntities::read(m_p + 1, m_end);
        m_p += 1 + ref.length;
        if (m_templates > 0)
            return;
        const char32_t c = ref.length > 0 ? ref.codePoint : U'&';
        // A no-break space becomes a blank; in pre, "&#10;" breaks the line; outside pre, a
        // whitespace reference collapses like literal whitespace. The c < 0x80 test stops the
        // narrowing to char16_t from turning a large code point into a blank.
        if (c == 0xA0)
            m_writer.put(u' ');
        else if (m_preDepth > 0 && (c == u'\n' || c == u'\r'))
            m_writer.lineBreak();
        else if (m_preDepth == 0 && c < 0x80 && isSpace(char16_t(c)))
            m_writer.space();
        else
            m_writer.put(c);
    }

    // At a "<": a tag, a comment, a doctype or a plain "<".
    void markup()
    {
        // Examples: "<b" is a tag and "</b" an end tag. "</>" is dropped, while "</ x>", "<?xml
        // ...>" and "<!DOCTYPE ...>" are skipped to the next ">". "<!--" starts a comment, and "<
        // 3" or a "<" at the end stays as text.
        const QChar *q = m_p + 1;
        if (q >= m_end) {
            literalLessThan();
            return;
        }
        const char16_t c = q->unicode();
        if (isAsciiLetter(c)) {
            tag(q, false);
        } else if (c == u'/') {
            if (q + 1 >= m_end) { // "</" at the very end is text
                literalLessThan();
            } else if (isAsciiLetter(q[1].unicode())) {
                tag(q + 1, true);
            } else if (q[1].unicode() == u'>') {
                m_p = q + 2;
            } else {
                m_p = skipTo(q, u'>');
            }
        } else if (c == u'!') {
            if (q + 2 < m_end && q[1].unicode() == u'-' && q[2].unicode() == u'-')
                comment(q + 3);
            else
                m_p = skipTo(q, u'>');
        } else if (c == u'?') {
            m_p = skipTo(q, u'>');
        } else {
            literalLessThan();
        }
    }

    // Inside a template the "<" is consumed and dropped; in pre it goes through writePre() like
    // any other character.
    void literalLessThan()
    {
        ++m_p;
        if (m_templates > 0)
            return;
        if (m_preDepth > 0)
            writePre(u'<');
        else
            m_writer.put(u'<');
    }

    // Past the next `c`, or the end when there is none.
    const QChar *skipTo(const QChar *from, char16_t c) const
    {
        // With no such character the rest of the markup is skipped, so an unclosed "<!DOCTYPE"
        // hides everything after it.
        const QChar *hit = std::find(from, m_end, QChar(c));
        return hit == m_end ? m_end : hit + 1;
    }

    // After "<!--": up to "-->" (also "--!>"); "<!-->" and "<!--->" end at once.
    void comment(const QChar *body)
    {
        if (body < m_end && body->unicode() == u'>') {
            m_p = body + 1;
            return;
        }
        if (body + 1 < m_end && body[0].unicode() == u'-' && body[1].unicode() == u'>') {
            m_p = body + 2;
            return;
        }
        // A "--" that is not followed by ">" or "!>" does not end the comment: "<!-- a -- b -->"
        // ends only at its last three characters. A comment that is never closed hides the rest of
        // the markup.
        for (const QChar *q = body; q + 2 < m_end; ++q) {
            if (q[0].unicode() != u'-' || q[1].unicode() != u'-')
                continue;
            if (q[2].unicode() == u'>') {
                m_p = q + 3;
                return;
            }
            if (q + 3 < m_end && q[2].unicode() == u'!' && q[3].unicode() == u'>') {
                m_p = q + 4;
                return;
            }
        }
        m_p = m_end;
    }

    // A start or end tag whose name begins at `name`. A tag cut off by the end of the markup is dropped.
    void tag(const QChar *name, bool endTag)
    {
        const QChar *q = name;
        // Only the first kLongestTag + 1 characters are stored, while len counts them all. A
        // longer name thus gets a length that no table entry has and is not looked up.
        char lower[kLongestTag + 1];
        qsizetype len = 0;
        while (q < m_end) {
            char16_t c = q->unicode();
            if (isSpace(c) || c == u'/' || c == u'>')
                break;
            if (len <= kLongestTag) {
                if (c >= u'A' && c <= u'Z')
                    c = char16_t(c + (u'a' - u'A'));
                // A non-ASCII character is stored as 0x7f, which no table name contains, so such a
                // name never matches.
                lower[len] = c < 0x80 ? char(c) : '\x7f';
            }
            ++len;
            ++q;
        }
        q = skipAttributes(q);
        // The tag runs off the end (an unclosed quote or no ">"): the tag and everything after it
        // is dropped.
        if (!q) {
            m_p = m_end;
            return;
        }
        m_p = q;
        // Unknown names such as "span" or "a" produce nothing; only the text between their tags is
        // kept.
        const Element *e = len <= kLongestTag ? findElement(std::string_view(lower, size_t(len))) : nullptr;
        if (!e)
            return;
        if (endTag)
            closeElement(*e);
        else
            openElement(*e);
    }

    // Past the ">" that ends the tag, or null when the markup ends first.
    const QChar *skipAttributes(const QChar *q) const
    {
        // Quoted values are read whole so that a ">" inside one does not end the tag: <a
        // title="x>y"> ends after the last quote.
        while (q < m_end) {
            char16_t c = q->unicode();
            if (c == u'>')
                return q + 1;
            if (isSpace(c) || c == u'/') {
                ++q;
                continue;
            }
            // Attribute name (a leading "=" belongs to it).
            ++q;
            while (q < m_end) {
                c = q->unicode();
                if (isSpace(c) || c == u'/' || c == u'>' || c == u'=')
                    break;
                ++q;
            }
            while (q < m_end && isSpace(q->unicode()))
                ++q;
            // An attribute without "=" ends here; the loop goes on with the character that stopped
            // it.
            if (q >= m_end || q->unicode() != u'=')
                continue;
            ++q;
            while (q < m_end && isSpace(q->unicode()))
                ++q;
            if (q >= m_end)
                return nullptr;
            c = q->unicode();
            if (c == u'"' || c == u'\'') {
                q = std::find(q + 1, m_end, QChar(c));
                if (q == m_end)
                    return nullptr;
                ++q;
            } else {
                while (q < m_end && !isSpace(q->unicode()) && q->unicode() != u'>')
                    ++q;
            }
        }
        return nullptr;
    }

    // An outermost list is set off by an empty line, a nested one by a single line break.
    static int listBreaks(int depth) { return depth == 0 ? 2 : 1; }

    void openElement(const Element &e)
    {
        // Raw-text elements come before the template check: their content is skipped even inside a
        // template, so a "<" in a script is never read as markup.
        if (e.kind == Kind::Skip || e.kind == Kind::ShowRaw) {
            rawContent(e);
            return;
        }
        if (e.kind == Kind::Template) {
            ++m_templates;
            return;
        }
        if (m_templates > 0)
            return;
        // A start tag marked closesP ends an open paragraph: "<p>a<div>b" leaves an empty line
        // between a and b, not just a line break.
        if (e.closesP && m_openP) {
            m_writer.block(2);
            m_openP = false;
        }
        switch (e.kind) {
        case Kind::Block: m_writer.block(1); break;
        case Kind::Spaced: m_writer.block(2); break;
        case Kind::Paragraph:
            m_writer.block(2);
            m_openP = true;
            break;
        case Kind::List:
            m_writer.block(listBreaks(m_listDepth));
            ++m_listDepth;
            break;
        // A cell only asks for a blank, which space() grants only when the line has text:
        // "<tr><td>a<td>b" gives "a b".
        case Kind::Cell: m_writer.cellStart(); break;
        case Kind::Break: m_writer.lineBreak(); break;
        case Kind::Pre:
            m_writer.block(2);
            ++m_preDepth;
            // A newline right after the pre start tag is not shown.
            skipNewlineAfterPre();
            break;
        case Kind::Plaintext:
            m_writer.block(2);
            // Everything after plaintext is written as preformatted text; no end tag is looked
            // for.
            writeRaw(m_p, m_end);
            m_p = m_end;
            break;
        default: break;
        }
    }

    void closeElement(const Element &e)
    {
        // Template end tags are counted even inside templates and never go below zero, so a stray
        // one does nothing.
        if (e.kind == Kind::Template) {
            if (m_templates > 0)
                --m_templates;
            return;
        }
        if (m_templates > 0)
            return;
        // End tags of block-level kinds such as "</div>" or "</td>" close an open paragraph too;
        // end tags of skipped elements such as "</script>" leave it open.
        if (e.kind != Kind::Inline && e.kind != Kind::Break && e.kind != Kind::Skip && m_openP) {
            // The paragraph ends with this element (or is this element).
            m_writer.block(2);
            m_openP = false;
        }
        switch (e.kind) {
        case Kind::Block: m_writer.block(1); break;
        case Kind::Spaced:
        case Kind::ShowRaw:
        case Kind::Paragraph: m_writer.block(2); break;
        case Kind::List:
            // Unbalanced end tags cannot push the list count below zero.
            if (m_listDepth > 0)
                --m_listDepth;
            m_writer.block(listBreaks(m_listDepth));
            break;
        case Kind::Break: m_writer.lineBreak(); break; // "</br>" counts as <br>
        case Kind::Pre:
            if (m_preDepth > 0)
                --m_preDepth;
            m_writer.block(2);
            break;
        default: break;
        }
    }

    void skipNewlineAfterPre()
    {
        // Steps over one CR, LF or CR LF; a second newline is kept and shown.
        if (m_p < m_end && m_p->unicode() == u'\r')
            ++m_p;
        if (m_p < m_end && m_p->unicode() == u'\n')
            ++m_p;
    }

    // Raw content runs to "</name" followed by whitespace, "/" or ">", or to the end of the markup.
    // The end tag itself is then read as a tag.
    void rawContent(const Element &e)
    {
        // For script the search is "</script" in any letter case. "</scripts>" does not end the
        // content, nor does a "</script" at the very end of the markup, so the content then runs
        // to the end.
        const QStringView rest(m_p, m_end);
        const QString closing = QLatin1String("</") + QLatin1String(e.name.data(), qsizetype(e.name.size()));
        const QChar *contentEnd = m_end;
        for (qsizetype from = 0;;) {
            const qsizetype at = rest.indexOf(closing, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            const qsizetype after = at + closing.size();
            if (after < rest.size() && (isSpace(rest[after].unicode()) || rest[after] == u'/' || rest[after] == u'>')) {
                contentEnd = m_p + at;
                break;
            }
            from = at + 1;
        }
        // Content of Skip elements is never written. xmp content is written like pre content,
        // except inside a template. Because xmp returns from openElement() before its closesP
        // check, an open paragraph is closed here.
        if (e.kind == Kind::ShowRaw && m_templates == 0) {
            if (m_openP) {
                m_writer.block(2);
                m_openP = false;
            }
            m_writer.block(2);
            writeRaw(m_p, contentEnd);
        }
        // m_p is left on the end tag, which run() then reads through markup() as an ordinary end
        // tag.
        m_p = contentEnd;
    }

    const QChar *m_p;
    const QChar *m_end;
    Writer m_writer;
    // Open pre and listing elements; above zero, text keeps its whitespace and line breaks.
    int m_preDepth = 0;
    int m_listDepth = 0;
    // Open template elements; above zero nothing is written.
    int m_templates = 0;
    // Whether a p is open, so that the next block start or block end tag can close it with an
    // empty line.
    bool m_openP = false;
};

} // namespace

// Empty markup gives an empty string.
QString innerText(QStringView markup)
{
    return Converter(markup.data(), markup.data() + markup.size()).run();
}

} // namespace HtmlText
