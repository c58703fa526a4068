#pragma once
#include <QString>

struct AppState;
class AutoRun;

// "Uninstall" on Linux: the program's own traces outside the package go (the autostart entry; the
// browser registrations through the caller), the item list only when the user said so, and the user is
// told how to remove the package itself.
namespace Uninstall {

// The question: Yes keeps the item list, No deletes it, Cancel stops.
QString question();
inline const QString Title = QStringLiteral("Uninstall Quillon");
// What the user is told at the end.
QString packageNote();

// The steps after Yes (keepItems) or No: the item file deleted on No, the autostart entry removed.
void removeTraces(AppState &state, AutoRun &autoRun, bool keepItems);

} // namespace Uninstall
