/*
 * Decides whether an HTML page is the site's sign-in page using two tests, either of which is
 * enough. The first is a title whose decoded, blank-collapsed text holds "sign in" as whole words.
 * The second is a form that pairs a password input with a sign-in action or sign-in command. The
 * title test walks every title element in turn, and the form test walks every form, bounds its
 * inputs and scans them. Both are plain text scans over the raw markup, so a missing '>' or end
 * tag makes a scan run to the end of the text instead of failing.
 */
#include "net/SignInPage.h"

#include "pagetext/HtmlEntities.h"
#include "pagetext/HtmlTag.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// Title text as the browser shows it: references decoded, every run of blanks (no-break ones
// included) one blank.
QString titleText(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    const QChar *p = raw.data();
    const QChar *end = p + raw.size();
    while (p < end) {
        char32_t c = p->unicode();
        ++p;
        // An '&' that starts a reference HtmlEntities::read can read is replaced by that
        // reference's code point, and the cursor moves on by the reported length; otherwise the
        // '&' stays as written.
        if (c == U'&') {
            const HtmlEntities::Reference r = HtmlEntities::read(p, end);
            if (r.length > 0) {
                c = r.codePoint;
                p += r.length;
            }
        }
        // Decoding comes before this test, so "Sign&nbsp;In" collapses to "Sign In". Leading
        // blanks are dropped while out is still empty, and trimmed() removes a trailing one.
        if (c == U'\u00A0' || QChar::isSpace(c)) {
            if (!out.isEmpty() && !out.endsWith(QLatin1Char(' ')))
                out += QLatin1Char(' ');
            continue;
        }
        // fromUcs4 keeps code points above U+FFFF, which a decoded reference may yield, as two
        // UTF-16 units.
        out += QString::fromUcs4(&c, 1);
    }
    return out.trimmed();
}

bool titleSaysSignIn(const QString &html)
{
    // The lookarounds require no letter or digit on either side, so "Sign In - Site" matches while
    // "Resign in" does not. The expression is static, so it is compiled once.
    static const QRegularExpression signIn(QStringLiteral("(?<![\\p{L}\\p{N}])sign in(?![\\p{L}\\p{N}])"),
                                           QRegularExpression::CaseInsensitiveOption);
    qsizetype at = 0;
    // A title's text runs from the first '>' after its open mark to the next "</title", or to the
    // end of the page when no end tag follows.
    while ((at = html.indexOf(QLatin1String("<title"), at, Qt::CaseInsensitive)) >= 0) {
        const qsizetype open = html.indexOf(QLatin1Char('>'), at);
        if (open < 0)
            return false;
        const qsizetype close = html.indexOf(QLatin1String("</title"), open, Qt::CaseInsensitive);
        const QStringView raw = QStringView(html).mid(open + 1, (close < 0 ? html.size() : close) - open - 1);
        if (signIn.match(titleText(raw)).hasMatch())
            return true;
        if (close < 0)
            return false;
        // 7 is the length of "</title", so the next search starts just behind it.
        at = close + 7;
    }
    return false;
}

// The tag text after "<name" up to its ">", at `at` (the "<"); empty when it is another tag.
QStringView tagAt(const QString &html, qsizetype at, qsizetype nameLength, qsizetype *end)
{
    // s is just behind the tag name: for "<form action=x>" at 0 with nameLength 4, s is 5. A name
    // character there, as in "<formula", means another tag. The empty view tells the caller to
    // skip it, with *end left at s.
    const qsizetype s = at + 1 + nameLength;
    *end = s;
    if (s < html.size() && !HtmlTag::isSpace(html[s]) && html[s] != QLatin1Char('>') && html[s] != QLatin1Char('/'))
        return {};
    const qsizetype e = html.indexOf(QLatin1Char('>'), s);
    *end = e < 0 ? html.size() : e + 1;
    return QStringView(html).mid(s, *end - s);
}

bool signInAction(const QString &action, const QString &signInHost)
{
    // Any action containing "signin" in any letter case counts, relative or absolute; only an
    // address with a host is compared with signInHost.
    if (action.contains(QLatin1String("signin"), Qt::CaseInsensitive))
        return true;
    if (signInHost.isEmpty())
        return false;
    const QUrl url(action.trimmed());
    if (url.host().isEmpty())
        return false;
    const QString hostPort = url.port() < 0 ? url.host() : url.host() + QLatin1Char(':') + QString::number(url.port());
    return hostPort.compare(signInHost, Qt::CaseInsensitive) == 0
           || url.host().compare(signInHost, Qt::CaseInsensitive) == 0;
}

bool holdsSignInForm(const QString &html, const QString &signInHost)
{
    qsizetype at = 0;
    while ((at = html.indexOf(QLatin1String("<form"), at, Qt::CaseInsensitive)) >= 0) {
        qsizetype bodyStart = 0;
        const QStringView tag = tagAt(html, at, 4, &bodyStart);
        // at moves past the open mark before the empty check, so a "<formx" hit cannot make the
        // scan repeat.
        at = bodyStart;
        if (tag.isEmpty())
            continue;
        // The form's inputs run to its end tag, or to the next form where that is missing.
        qsizetype formEnd = html.indexOf(QLatin1String("</form"), bodyStart, Qt::CaseInsensitive);
        const qsizetype nextForm = html.indexOf(QLatin1String("<form"), bodyStart, Qt::CaseInsensitive);
        // With "<form a>…<form b>…</form>", the first form ends at the second "<form", not at the
        // later end tag.
        if (formEnd < 0 || (nextForm >= 0 && nextForm < formEnd))
            formEnd = nextForm < 0 ? html.size() : nextForm;

        bool password = false;
        bool signInCommand = false;
        qsizetype in = bodyStart;
        // Only inputs before formEnd are read; the first one found at or past it ends this form's
        // scan.
        while ((in = html.indexOf(QLatin1String("<input"), in, Qt::CaseInsensitive)) >= 0 && in < formEnd) {
            qsizetype next = 0;
            const QStringView inputTag = tagAt(html, in, 5, &next);
            in = next;
            if (inputTag.isEmpty())
                continue;
            const QList<HtmlTag::Attribute> attrs = HtmlTag::attributes(inputTag);
            if (HtmlTag::value(attrs, u"type").trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
                password = true;
            if (HtmlTag::value(attrs, u"name").trimmed().compare(QLatin1String("MfcISAPICommand"), Qt::CaseInsensitive) == 0
                && HtmlTag::value(attrs, u"value").trimmed().startsWith(QLatin1String("SignIn"), Qt::CaseInsensitive))
                signInCommand = true;
        }
        const QString action = HtmlTag::value(HtmlTag::attributes(tag), u"action");
        // The password field alone is not enough; it needs the command input or a sign-in action
        // as well.
        if (password && (signInCommand || signInAction(action, signInHost)))
            return true;
        // The search for the next form resumes at this form's bound.
        at = formEnd;
    }
    return false;
}

} // namespace

bool isSignInPage(const QString &html, const QString &signInHost)
{
    return titleSaysSignIn(html) || holdsSignInForm(html, signInHost);
}
