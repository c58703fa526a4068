// Build step: turns the plain text table (lines "number<TAB>text") into the enciphered table the
// program carries as a resource. Records are [number][length, 2 bytes little-endian][text bytes],
// ended by a number byte of 0; the whole is enciphered with RC4 keyed by MD5 of the passphrase.
#include "common/Rc4.h"
#include "common/TextTableKey.h"
#include "common/Win1252.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <cstdio>

namespace {
// "\\", "\t", "\r" and "\n" in the source stand for a backslash, a tab and the line-end characters.
bool unescape(const QString &in, QString *out)
{
    // out is cleared first, so the result never carries text from an earlier call.
    out->clear();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != QLatin1Char('\\')) {
            out->append(in[i]);
            continue;
        }
        // A backslash at the very end of the text has nothing to escape and fails.
        if (++i >= in.size())
            return false;
        switch (in[i].unicode()) {
        case '\\': out->append(QLatin1Char('\\')); break;
        case 't': out->append(QLatin1Char('\t')); break;
        case 'r': out->append(QLatin1Char('\r')); break;
        case 'n': out->append(QLatin1Char('\n')); break;
        // Any other escape, such as "\x", fails, and main reports it as a bad escape.
        default: return false;
        }
    }
    return true;
}

// Always returns 1, so main can end with return fail(...) and print a path:line: message.
int fail(const QString &path, int line, const char *what)
{
    std::fprintf(stderr, "%s:%d: %s\n", qPrintable(path), line, what);
    return 1;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: quillon-textcrypt PLAIN OUT [PASSPHRASE]\n");
        return 2;
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    // The text is split on "\n" only; a trailing "\r" is removed per line below, so CRLF files
    // read the same.
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    QByteArray table;
    QSet<int> seen;
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Blank and "#" lines are skipped, but n still counts them, so error line numbers match
        // the file.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            return fail(args[1], n + 1, "expected number<TAB>text");
        bool ok = false;
        const int number = line.left(tab).trimmed().toInt(&ok);
        // 0 is kept for the end marker and the number must fit one byte, hence 1 to 255.
        if (!ok || number < 1 || number > 255)
            return fail(args[1], n + 1, "the number must be 1 to 255");
        if (seen.contains(number))
            return fail(args[1], n + 1, "number used twice");
        seen.insert(number);
        QString text;
        if (!unescape(line.mid(tab + 1), &text))
            return fail(args[1], n + 1, "bad escape (use \\\\ \\t \\r \\n)");
        const QByteArray bytes = Win1252::fromUnicode(text);
        // A round trip that changes the text shows that some character had no Windows-1252 byte.
        if (Win1252::toUnicode(bytes) != text)
            return fail(args[1], n + 1, "text holds a character outside Windows-1252");
        // Below 32768 the length fits two bytes with the high byte under 0x80; e.g. 300 bytes is
        // written as 0x2C, 0x01.
        if (bytes.size() >= 32768)
            return fail(args[1], n + 1, "text too long");
        table.append(char(number));
        table.append(char(bytes.size() & 0xFF));
        table.append(char(bytes.size() >> 8));
        table.append(bytes);
    }
    // This is the number byte of 0 that ends the records.
    table.append('\0');

    // A passphrase given on the command line is encoded as Windows-1252; otherwise the built-in
    // key pieces are joined.
    const QByteArray pass = args.size() > 3
                                ? Win1252::fromUnicode(args[3])
                                : QByteArray(TextTableKey::PieceA) + QByteArray(TextTableKey::PieceB);
    QFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    out.write(Rc4::crypt(table, pass));
    // The exit status is 0 only if the flush succeeds.
    return out.flush() ? 0 : 1;
}
