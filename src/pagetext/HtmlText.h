#pragma once
#include <QString>
#include <QStringView>

// The plain text of a piece of page markup, as a browser shows it when the markup is put into a
// document's body and its text is read back (the text every page reader works on). The markup may be any
// piece of a page: text before the first tag is kept, and a tag, comment or reference cut off at the
// end is dropped.
//
// Rules of the text:
// - Lines end with CR LF.
// - Tags are dropped. The content of head-only and hidden elements (title, script, style, noscript,
//   noembed, noframes, iframe, template) and of textarea is dropped, and so are comments, doctypes and
//   processing instructions.
// - Runs of whitespace in the markup (blank, tab, CR, LF, form feed) become one blank; no line begins or
//   ends with such a blank, and a line break in the markup does not break the text line.
// - Each block element (div, table, tr, li, dt, dd, form, center, address, option, h1-h6, p, ...)
//   stands on lines of its own. Where the browser leaves vertical space around a block - paragraphs,
//   headings h1-h6, blockquote, pre, and lists that are not inside another list - an empty line
//   separates it from what is around it. Breaks of neighbouring blocks merge (the larger counts), and
//   none stand at the start or the end of the text.
// - <br> ends the line; two in a row leave an empty line. A <br> at the end of a block ends its line
//   only once.
// - Table rows stand on their own lines; the cells of a row are separated by one blank.
// - Character references are decoded: named entities, numeric ones, and the bare forms browsers accept
//   ("&amp", "&copy" without ";"). A no-break space (&nbsp;, &#160; or the character itself) becomes an
//   ordinary blank that is kept as it stands (not merged with its neighbours), as the browser keeps it.
// - pre, listing, xmp and plaintext keep their blanks and line breaks (the line break right after the
//   opening tag is dropped, as in a browser).
// - Style sheets are not applied: an element hidden by CSS still gives its text.
//
// The conversion reads the markup once, without building a tree, so its time grows with the length of
// the markup only, however the elements nest.
namespace HtmlText {

QString innerText(QStringView markup);

}
