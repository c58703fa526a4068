#pragma once
#include "common/Setting.h"

#include <QString>

#include <optional>

// The checks the Setup dialog makes before it stores what the user typed. Each gives either the text to
// store (with the whole number the program uses) or the message that refuses it; a refused value stores
// nothing.
namespace SetupRules {

// A typed number as the dialog takes it: blanks around it, a sign, digits with at most one decimal
// point. Nothing when the text is not one.
std::optional<double> numeric(const QString &text);

struct Checked
{
    bool ok = false;
    QString message; // the refusal
    QString text;    // what is stored: the number without leading blanks or trailing zeros ("07" -> "7")
    qint64 value = 0; // the number rounded to a whole one (half to even)
};

// The four timing boxes of the Connections tab, each with its key, range (both ends included) and
// the message of a number outside it.
struct Range
{
    const Setting<qint64> &key;
    qint64 min;
    qint64 max;
    QString message;
};
const Range &connectTime();
const Range &hangupTime();
const Range &retryDialTime();
const Range &maxAttempts();
inline const QString NotValidTime = QStringLiteral("Not Valid Time Entry");
Checked timing(const QString &text, const Range &range);

// The hour and minute boxes of the automatic refresh period (0 to 24 hours, 0 to 59 minutes).
Checked periodHours(const QString &text);
Checked periodMinutes(const QString &text);

// The remote-mail interval box, checked on every change: empty keeps the stored interval (nothing
// happens), a text that is no number empties the box, 0 or less becomes "20"; else the text is stored.
struct Interval
{
    enum class Action { Nothing, EmptyBox, Store };
    Action action = Action::Nothing;
    QString text; // the box's text to store (and show)
    qint64 minutes = 0;
};
Interval interval(const QString &text);

// A mail server port: empty (not set yet) or a whole number 1 to 65535. "" when it may be stored,
// else the message.
QString portProblem(const QString &text);
// A text that goes into mail commands and headers (addresses, the account name, server names, the
// subject): a line break or other control character would let it start another command. "" when it
// may be stored, else the message naming the field.
QString lineProblem(const QString &text, const QString &field);

// A colour chosen for a grid swatch: nothing when it is not a valid colour.
std::optional<Colour> colour(int red, int green, int blue, bool valid = true);

} // namespace SetupRules
