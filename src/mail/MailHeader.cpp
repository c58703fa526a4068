#include "mail/MailHeader.h"

namespace MailHeader {

namespace {

bool isWsp(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The header block's fields, each unfolded (a line that begins with a blank or a tab goes on the field
// before it). A bare line feed ends a line as CR LF does: some readers take it so, and a field hidden
// behind one must count.
QStringList fields(const QString &mail)
{
    QStringList out;
    qsizetype at = 0;
    while (at < mail.size()) {
        qsizetype end = mail.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = mail.size();
        QString line = mail.mid(at, end - at);
        at = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            break; // the header's end
        if (isWsp(line.front()) && !out.isEmpty())
            out.last() += line;
        else
            out.append(line);
    }
    return out;
}

// Whether the field is named name (any letter case, blanks before the colon allowed); its value in value.
bool valueOf(const QString &field, QLatin1String name, QString &value)
{
    const qsizetype colon = field.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    qsizetype nameEnd = colon;
    while (nameEnd > 0 && isWsp(field[nameEnd - 1]))
        --nameEnd;
    if (QStringView(field).left(nameEnd).compare(name, Qt::CaseInsensitive) != 0)
        return false;
    value = field.mid(colon + 1);
    return true;
}

// Moves at past a quoted string that starts there; false when it never closes.
bool skipQuoted(const QString &v, qsizetype &at)
{
    for (++at; at < v.size(); ++at) {
        if (v[at] == QLatin1Char('\\')) {
            ++at;
        } else if (v[at] == QLatin1Char('"')) {
            ++at;
            return true;
        }
    }
    return false;
}

// Moves at past a comment (nested ones inside it too) that starts there; false when it never closes.
bool skipComment(const QString &v, qsizetype &at)
{
    int depth = 0;
    for (; at < v.size(); ++at) {
        const QChar c = v[at];
        if (c == QLatin1Char('\\')) {
            ++at;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth == 0) {
            ++at;
            return true;
        }
    }
    return false;
}

struct Mailbox
{
    bool content = false; // anything but blanks and comments
    int angles = 0;
    QString address;
};

} // namespace

QStringList values(const QString &mail, QLatin1String name)
{
    QStringList out;
    for (const QString &field : fields(mail)) {
        QString value;
        if (valueOf(field, name, value))
            out.append(value);
    }
    return out;
}

QString messageId(const QString &mail)
{
    const QStringList ids = values(mail, QLatin1String("Message-ID"));
    return ids.isEmpty() ? QString() : ids.first().trimmed();
}

Sender sender(const QString &mail)
{
    Sender s;
    const QStringList from = values(mail, QLatin1String("From"));
    if (from.isEmpty())
        return s;
    s.value = from.first();
    if (from.size() > 1) {
        s.kind = Sender::Kind::SeveralFields;
        return s;
    }

    const QString &v = s.value;
    const auto malformed = [&s] {
        s.kind = Sender::Kind::Malformed;
        return s;
    };
    QList<Mailbox> boxes{Mailbox{}};
    for (qsizetype at = 0; at < v.size();) {
        const QChar c = v[at];
        if (c == QLatin1Char('"')) {
            if (!skipQuoted(v, at))
                return malformed();
            boxes.last().content = true;
        } else if (c == QLatin1Char('(')) {
            if (!skipComment(v, at))
                return malformed();
        } else if (c == QLatin1Char('<')) {
            // The address inside, its comments dropped; a quoted part stays (and is refused later).
            QString inside;
            bool closed = false;
            for (++at; at < v.size() && !closed;) {
                const QChar d = v[at];
                if (d == QLatin1Char('>')) {
                    closed = true;
                    ++at;
                } else if (d == QLatin1Char('(')) {
                    if (!skipComment(v, at))
                        return malformed();
                } else if (d == QLatin1Char('"')) {
                    const qsizetype from = at;
                    if (!skipQuoted(v, at))
                        return malformed();
                    inside += v.mid(from, at - from);
                } else if (d == QLatin1Char('<')) {
                    return malformed();
                } else {
                    inside += d;
                    ++at;
                }
            }
            if (!closed)
                return malformed();
            Mailbox &box = boxes.last();
            box.content = true;
            ++box.angles;
            box.address = inside.trimmed();
        } else if (c == QLatin1Char('>') || c == QLatin1Char(':') || c == QLatin1Char(';')) {
            // A stray bracket, or a group ("name: a, b;"), which names no one sender.
            return malformed();
        } else if (c == QLatin1Char(',')) {
            boxes.append(Mailbox{});
            ++at;
        } else {
            if (!isWsp(c))
                boxes.last().content = true;
            ++at;
        }
    }
    QList<Mailbox> named;
    for (const Mailbox &b : boxes)
        if (b.content)
            named.append(b);
    if (named.isEmpty())
        return s;
    if (named.size() > 1 || named.first().angles > 1) {
        s.kind = Sender::Kind::SeveralAddresses;
        return s;
    }
    if (named.first().angles == 0)
        return s; // a bare address: the request form asks for one in angle brackets
    s.kind = Sender::Kind::One;
    s.address = named.first().address;
    return s;
}

} // namespace MailHeader
