/*
 * Builds the dial-up list shown to the user from the backend's entries and stores the chosen entry
 * in the settings. entryName removes the mark that shownEntries puts before entries lacking saved
 * credentials, so store writes the backend's own name.
 */
#include "settings/DialUpChoice.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "dialup/DialBackend.h"
#include "net/PasswordStore.h"

namespace DialUpChoice {

QCoro::Task<QStringList> shownEntries(const DialBackend *backend)
{
    QStringList shown;
    if (backend) {
        const QVector<DialBackend::Entry> entries = co_await backend->entries();
        for (const DialBackend::Entry &e : entries)
            shown.append(e.hasCredentials ? e.name : IncompleteMark + e.name);
    }
    if (shown.isEmpty())
        shown.append(NoConnections);
    co_return shown;
}

QString entryName(const QString &shown)
{
    return shown.startsWith(IncompleteMark) ? shown.mid(IncompleteMark.size()) : shown;
}

QCoro::Task<> store(AppState &state, const DialBackend *backend, int index, QString shown, bool withPhone)
{
    using namespace Keys::DUN;
    IniFile &s = state.settings;
    const QString name = entryName(shown);
    // Index and name are written before the entries are listed, so the choice is stored even when
    // no phone lookup follows.
    Conidx.set(s, index);
    ConName.set(s, name);
    Username.set(s, QString());
    PasswordStore(state).store(Password, QString());
    if (!withPhone)
        co_return;
    QString phone;
    if (backend) {
        const QVector<DialBackend::Entry> entries = co_await backend->entries();
        // The loop does not stop at a match, so the last entry of that name with a number wins;
        // area code 555 and number 1234567 give 15551234567.
        for (const DialBackend::Entry &e : entries)
            if (e.name == name && !e.phone.isEmpty())
                phone = e.areaCode.isEmpty() ? e.phone : QStringLiteral("1") + e.areaCode + e.phone;
    }
    Phone.set(s, phone);
}

} // namespace DialUpChoice
