#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

struct AppState;

// The item history "ItemHistory.txt" in the program's folder: one line per item added or deleted,
// "<date> - Added - <number> - <title>" (or " - Deleted - "), the date in the system's short date form,
// Windows-1252, CR LF. The file is opened for each write and created when missing.
namespace ItemHistory {

inline const QString Added = QStringLiteral("Added");
inline const QString Deleted = QStringLiteral("Deleted");

QString path(const AppState &state);
// Today's date by the program clock, in local time.
QDate today(const AppState &state);
// One line without its CR LF.
QString line(const QDate &date, const QString &action, const QString &itemNumber, const QString &title);
// Appends the lines, each ended by CR LF; false when they could not be written.
bool append(const AppState &state, const QStringList &lines);
// Appends one line for today.
bool append(const AppState &state, const QString &action, const QString &itemNumber, const QString &title);

} // namespace ItemHistory
