#pragma once
#include <QString>
#include <QStringList>

// A mail's header block as mail readers read it: the lines before the first empty one (the body never
// counts), folded lines joined, field names in any letter case.
//
// Who a mail says it is from is its "From" field. Its value is a list of mailboxes in which quoted strings ("...", with \-escapes)
// and comments ((...), nested, with \-escapes) are text, never an address, so a display name or a
// comment that holds "<addr>" names nobody. The sender is the one address between "<" and ">" of the
// one mailbox of the one From field; anything else is a mail whose sender can't be told.
namespace MailHeader {

struct Sender
{
    enum class Kind {
        One,              // address holds the sender
        None,             // no From field, or its mailbox gives no address in angle brackets
        SeveralFields,    // more than one From field
        SeveralAddresses, // the From field names more than one mailbox or address
        Malformed,        // an angle bracket, quote or comment that never closes, or a group
    };
    Kind kind = Kind::None;
    QString address;
    QString value; // the From field's unfolded value (the first one when there are several)
};

Sender sender(const QString &mail);

// The values of the header's fields of that name, in order, unfolded (blanks around them kept).
QStringList values(const QString &mail, QLatin1String name);

// The mail's Message-ID (its first one, blanks around it dropped); "" when it has none.
QString messageId(const QString &mail);

} // namespace MailHeader
