/*
 * Holds the Setup dialog's checks on typed values; none of them reads the settings store.
 * numeric() decides what counts as a number, and inRange() builds each range check on it. inRange
 * returns either the refusal or the shortened text to store plus its rounded whole value. The four
 * timing Ranges are function-local statics built on first use, each tying a settings key to its
 * limits and message.
 */
#include "settings/SetupRules.h"

#include "common/SettingKeys.h"

#include <QRegularExpression>

#include <cmath>

namespace SetupRules {

std::optional<double> numeric(const QString &text)
{
    // The pattern admits "7", " -3.5 ", "5." and ".5". It rejects "1e3" and a lone ".", since each
    // alternative needs a digit.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // The pattern puts no bound on size, so a digit run too large for a double is refused here by
    // the ok flag or the finiteness test.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {
QString shortest(double v)
{
    // Using 'g' with 15 significant digits drops leading and trailing zeros: " 07" becomes "7" and
    // "5.50" becomes "5.5".
    return QString::number(v, 'g', 15);
}

Checked inRange(const QString &text, qint64 min, qint64 max, const QString &notNumeric, const QString &outside)
{
    const auto v = numeric(text);
    if (!v)
        return {false, notNumeric, {}, 0};
    // Both ends are inclusive and are compared before rounding. For 1-60, both 0.6 and 60.4 are
    // refused, while 2.5 passes with text "2.5" and value 2, because nearbyint rounds half to even
    // under the default mode.
    if (*v < double(min) || *v > double(max))
        return {false, outside, {}, 0};
    return {true, {}, shortest(*v), qint64(std::nearbyint(*v))};
}
} // namespace

const Range &connectTime()
{
    // The Range keeps a reference to its settings key, which timingLostFocus uses to store the
    // accepted text.
    static const Range r{Keys::Options::ConnectTime, 5, 60, QStringLiteral("Error: Auto Dial Time Range is 5-60 Minutes")};
    return r;
}

const Range &hangupTime()
{
    static const Range r{Keys::Options::HangupTime, 1, 60, QStringLiteral("Error: Hangup Time Range is 1-60 Minutes")};
    return r;
}

const Range &retryDialTime()
{
    static const Range r{Keys::Options::RetryDialTime, 1, 99, QStringLiteral("Error: Wait Time Range is 1-99 Seconds")};
    return r;
}

const Range &maxAttempts()
{
    static const Range r{Keys::Options::MaxAttempts, 1, 99, QStringLiteral("Error: Re-Dial Attempts Range is 1-99")};
    return r;
}

Checked timing(const QString &text, const Range &range)
{
    return inRange(text, range.min, range.max, NotValidTime, range.message);
}

Checked periodHours(const QString &text)
{
    return inRange(text, 0, 24, QStringLiteral("Not Valid Auto Update Hour Entry"),
                   QStringLiteral("Error: Auto Update Hour Time Range is 0-24 Minutes"));
}

Checked periodMinutes(const QString &text)
{
    return inRange(text, 0, 59, QStringLiteral("Not Valid Auto Update Minute Entry"),
                   QStringLiteral("Error: Auto Update Minute Time Range is 0-59 Minutes"));
}

Interval interval(const QString &text)
{
    // An empty box gives Action::Nothing, and the caller leaves the stored interval alone.
    if (text.isEmpty())
        return {};
    const auto v = numeric(text);
    if (!v)
        return {Interval::Action::EmptyBox, {}, 0};
    // Only a value of 0 or less is replaced: "-5" becomes "20" with 20 minutes, while "0.4" is
    // stored as typed with minutes 0.
    if (*v <= 0)
        return {Interval::Action::Store, QStringLiteral("20"), 20};
    // The text is stored as typed, blanks included, unlike the shortened form that inRange
    // produces.
    return {Interval::Action::Store, text, qint64(std::nearbyint(*v))};
}

QString portProblem(const QString &text)
{
    if (text.isEmpty())
        return {};
    bool ok = false;
    const int port = text.toInt(&ok);
    // toInt accepts surrounding blanks, so the trimmed comparison is what refuses " 25".
    if (!ok || text.trimmed() != text || port < 1 || port > 65535)
        return QStringLiteral("Error: Email Port Range is 1-65535");
    return {};
}

QString lineProblem(const QString &text, const QString &field)
{
    // Everything below 0x20 is refused, tab included, as are DEL and the two Unicode line and
    // paragraph separators.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return field + QStringLiteral(" can't contain line breaks or other control characters.");
    return {};
}

std::optional<Colour> colour(int red, int green, int blue, bool valid)
{
    if (!valid)
        return std::nullopt;
    return Colour::fromRgb(red, green, blue);
}

} // namespace SetupRules
