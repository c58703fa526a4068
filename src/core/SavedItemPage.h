#pragma once
#include <QString>

struct AppState;

// Keeps the markup of an item page as "Saved Items/<item number>.html" in the program's folder, the
// text followed by CR LF in Windows-1252, replacing an older copy. Nothing is written for an empty page
// or for a number that is not all digits. False when nothing was written.
bool saveItemPage(const AppState &state, const QString &itemNumber, const QString &pageHtml);
