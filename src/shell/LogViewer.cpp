/*
 * Builds the log box's text. show reads a log file, decodes it as Windows-1252 and passes it to
 * display, which counts the lines and shows either the whole text or only its tail. clear empties
 * a file, closing and reopening the operation log around the removal when it was open. itemEntries
 * picks out one item's lines by substring search, using lineAround to cut whole CR LF lines and
 * lastIndexOf to find the run's start line.
 */
#include "shell/LogViewer.h"

#include "common/AppState.h"
#include "common/CrLf.h"
#include "common/FileWrite.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/Win1252.h"

#include <QFile>

namespace {

QString headingOf(LogViewer::Log log)
{
    return log == LogViewer::Operations ? QStringLiteral("OPERATION LOG") : QStringLiteral("ITEM HISTORY LOG");
}

QString pathOf(const AppState &state, LogViewer::Log log)
{
    return state.paths.data(LogViewer::fileName(log));
}

// The lines of a text without their line ends; a last line without one counts too.
QStringList linesOf(const QString &text)
{
    QStringList lines;
    qsizetype from = 0;
    // Splits on LF and drops one CR before it, so both CR LF and a bare LF end a line. A text that
    // ends in a line end gives no empty last line. For example, "a\r\nb" gives "a" and "b", and ""
    // gives no lines.
    while (from < text.size()) {
        const qsizetype lf = text.indexOf(QLatin1Char('\n'), from);
        const qsizetype end = lf < 0 ? text.size() : lf;
        const qsizetype cut = end > from && text.at(end - 1) == QLatin1Char('\r') ? end - 1 : end;
        lines.append(text.mid(from, cut - from));
        from = lf < 0 ? text.size() : lf + 1;
    }
    return lines;
}

// The whole line around position p: from just after the CR LF before it to its own CR LF, included.
QString lineAround(const QString &text, qsizetype p, qsizetype *end)
{
    // Searching back from p-1 finds the CR LF before this line, not one that starts at p itself;
    // with none, the line starts at 0. A last line without a CR LF runs to the end of the text.
    const qsizetype before = p > 0 ? text.lastIndexOf(CrLf, p - 1) : -1;
    const qsizetype start = before < 0 ? 0 : before + 2;
    const qsizetype close = text.indexOf(CrLf, p);
    *end = close < 0 ? text.size() : close + 2;
    return text.mid(start, *end - start);
}

} // namespace

namespace LogViewer {

QString fileName(Log log)
{
    return log == Operations ? QStringLiteral("OperationLog.txt") : QStringLiteral("ItemHistory.txt");
}

QString display(Log log, const QByteArray &content)
{
    const QString text = Win1252::toUnicode(content);
    const QStringList lines = linesOf(text);
    const QString n = QString::number(lines.size());
    const QString close = QStringLiteral("DOUBLE-CLICK LOG TO CLOSE") + CrLf + CrLf;
    // The limit is on the raw byte count, not on lines: 50,000 bytes are shown whole, while 50,001
    // switch to the tail. Either way the heading counts every line, and ENTRIES is in capitals
    // only in the whole form.
    if (content.size() <= WholeDisplayLimit)
        return headingOf(log) + QStringLiteral(" - ") + n + QStringLiteral(" ENTRIES - ") + close + text;
    QString shown = headingOf(log) + QStringLiteral(" - ") + n + QStringLiteral(" Entries - Displaying Last ")
                    + QString::number(LastLines) + QStringLiteral(" - ") + close;
    for (qsizetype i = qMax<qsizetype>(0, lines.size() - LastLines); i < lines.size(); ++i)
        shown += lines.at(i) + CrLf;
    return shown;
}

QString clearedDisplay(Log log)
{
    return headingOf(log) + QStringLiteral(" - DOUBLE-CLICK LOG TO CLOSE") + CrLf + CrLf + QStringLiteral("LOG CLEARED....");
}

QString show(AppState &state, Log log, QString *error)
{
    const QString path = pathOf(state, log);
    QFile file(path);
    // Only the item history is created when missing. A missing operation log falls through to the
    // read below, and that read's error is reported.
    if (log == History && !file.exists() && file.open(QIODevice::WriteOnly, PrivateFileModes))
        file.close();
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return display(log, file.readAll());
}

void clear(AppState &state, Log log)
{
    const QString path = pathOf(state, log);
    // The open log is closed first so that the removal and reopen give a new empty file under the
    // same path. A log that was closed stays closed, and its file stays absent.
    if (log == Operations) {
        const bool wasOpen = state.opLog.isOpen();
        state.opLog.close();
        QFile::remove(path);
        if (wasOpen)
            state.opLog.open(path);
        return;
    }
    // The item history is created again right away, empty and with PrivateFileModes.
    QFile::remove(path);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append, PrivateFileModes))
        file.close();
}

QString clearQuestion(Log log)
{
    return log == Operations ? QStringLiteral("Clear Operations Log?") : QStringLiteral("Clear Item History Log?");
}

std::optional<QString> itemEntries(const QString &logText, const QString &itemNumber)
{
    // An empty number would match at position 0, so it is refused first.
    if (itemNumber.isEmpty())
        return std::nullopt;
    qsizetype at = logText.indexOf(itemNumber);
    if (at < 0)
        return std::nullopt;
    QString shown = QStringLiteral("LOG ENTRIES FOR ITEM ") + itemNumber + CrLf + CrLf;
    qsizetype end = 0;
    const QString first = lineAround(logText, at, &end);
    // The start line of the run in which the item first occurs (once, also when it names the item).
    const qsizetype started = logText.lastIndexOf(QStringLiteral("Program Started"), end - 1);
    if (started >= 0) {
        qsizetype startedEnd = 0;
        const QString startLine = lineAround(logText, started, &startedEnd);
        // When the first match lies on the start line itself, both line ends agree, and the line
        // is added only once, as first.
        if (startedEnd != end)
            shown += startLine;
    }
    shown += first;
    // Searching resumes at the end of the line just added, so a line that names the item several
    // times is shown once.
    while ((at = logText.indexOf(itemNumber, end)) >= 0)
        shown += lineAround(logText, at, &end);
    return shown;
}

std::optional<QString> itemEntries(AppState &state, const QString &itemNumber)
{
    QFile file(pathOf(state, Operations));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return itemEntries(Win1252::toUnicode(file.readAll()), itemNumber);
}

} // namespace LogViewer
