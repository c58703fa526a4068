#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

struct AppState;

// The two text logs the program keeps in its folder, as the main window's log box shows them: the
// operation log "OperationLog.txt" and the item history "ItemHistory.txt" (Windows-1252, CR LF). A log
// of at most 50,000 bytes is shown whole under its heading; a longer one shows only its last 500 lines.
namespace LogViewer {

enum Log { Operations, History };

inline constexpr qint64 WholeDisplayLimit = 50000;
inline constexpr int LastLines = 500;

QString fileName(Log log);

// The box's text for a log's content: the heading with the number of lines, then the content.
QString display(Log log, const QByteArray &content);
// The box's text after a log was cleared while it was shown.
QString clearedDisplay(Log log);

// Reads a log and returns its display. A missing item history is created empty first; a log that
// can't be read gives its reason in *error and nothing else.
QString show(AppState &state, Log log, QString *error);

// Empties a log (the operation log stays open for appending, as every writer expects).
void clear(AppState &state, Log log);
QString clearQuestion(Log log);

// The lines of the operation log that name an item: the heading, the start line of the run in which
// the item first occurs, then every line that contains the number, in file order (a plain substring
// match, so also inside a longer number). Nothing when the number never occurs.
std::optional<QString> itemEntries(const QString &logText, const QString &itemNumber);
// The same read from the operation log's file (nothing also when it can't be read).
std::optional<QString> itemEntries(AppState &state, const QString &itemNumber);

} // namespace LogViewer
