#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class DialBackend;
struct AppState;

// The dial-up entry the program dials (section DUN), chosen from the connection manager's entries in the
// Setup dialog's Connections tab and in the first-run wizard.
namespace DialUpChoice {

inline const QString NoConnections = QStringLiteral("No Connections Available");
// Before an entry whose user name and password are not both saved with it.
inline const QString IncompleteMark = QStringLiteral("?? - ");

// The entries as the list shows them; "No Connections Available" alone when there are none (or no
// connection manager, or none that answers in time).
QCoro::Task<QStringList> shownEntries(const DialBackend *backend);
// The entry's name without the mark.
QString entryName(const QString &shown);

// Stores the choice of list position index: DUN\Conidx, DUN\ConName, and the entry's credentials
// (DUN\Username, DUN\Password). The connection manager keeps an entry's saved credentials to itself and
// dials with them when none are given, so both are stored empty. With withPhone (the Connections tab)
// also DUN\Phone: "1", the area code and the number when the entry has an area code, else the number
// ("" when the entry has none), once the connection manager has listed the entries; the choice itself is
// stored at once.
QCoro::Task<> store(AppState &state, const DialBackend *backend, int index, QString shown, bool withPhone);

} // namespace DialUpChoice
