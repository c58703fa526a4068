#pragma once
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class CommitGate;
struct AppState;

// The folder of kept item pages, in the program's folder.
inline const QString SavedItemsFolder = QStringLiteral("Saved Items");

// "Saved Items/<item number><suffix>.html" in the program's folder ("BR" names an item's last bid
// answer); "" when the number is not all digits, so no text from a page or a box names a file
// anywhere else.
QString savedPagePath(const AppState &state, const QString &itemNumber, const QString &suffix = {});

// Keeps the markup of an item page as "Saved Items/<item number>.html" in the program's folder, the
// text followed by CR LF in Windows-1252, replacing an older copy. Nothing is written for an empty page
// or for a number that is not all digits. False when nothing was written.
//
// A page can be megabytes, and the copy is written through to the disk: it is converted and written on
// an aside thread (runAside), and the caller is resumed from the main loop with the outcome. A copy
// given a gate replaces the older one only while the gate is open.
QCoro::Task<bool> saveItemPage(const AppState &state, QString itemNumber, QString pageHtml,
                               std::shared_ptr<CommitGate> gate = {});
