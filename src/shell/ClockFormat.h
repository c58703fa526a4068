#pragma once
#include <QDateTime>
#include <QString>

struct AppState;
struct ShellState;

// The clock label's format and the 12- or 24-hour choice (HourFormat, which end times follow too).
namespace ClockFormat {

// The time-format choice i (0 the locale's own, 1 12-hour, 2 24-hour): stores i under
// Locale\TimeFormat, sets HourFormat (1 12-hour, 2 24-hour) and, with Locale\ShowSecs (default 1),
// the clock format "h:mm:ss am/pm", "h:mm am/pm", "hh:mm:ss" or "hh:mm".
void optTimeFormat_Click(AppState &state, ShellState &shell, int index);

// The clock label's text for a time in one of the four formats.
QString clockText(const QDateTime &time, const QString &format);

} // namespace ClockFormat
