#include "settings/DialUpChoice.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "dialup/DialBackend.h"

namespace DialUpChoice {

QStringList shownEntries(const DialBackend *backend)
{
    QStringList shown;
    if (backend)
        for (const DialBackend::Entry &e : backend->entries())
            shown.append(e.hasCredentials ? e.name : IncompleteMark + e.name);
    if (shown.isEmpty())
        shown.append(NoConnections);
    return shown;
}

QString entryName(const QString &shown)
{
    return shown.startsWith(IncompleteMark) ? shown.mid(IncompleteMark.size()) : shown;
}

void store(AppState &state, const DialBackend *backend, int index, const QString &shown, bool withPhone)
{
    using namespace Keys::DUN;
    IniFile &s = state.settings;
    const QString name = entryName(shown);
    Conidx.set(s, index);
    ConName.set(s, name);
    Username.set(s, QString());
    Password.set(s, Secret{});
    if (!withPhone)
        return;
    QString phone;
    if (backend)
        for (const DialBackend::Entry &e : backend->entries())
            if (e.name == name && !e.phone.isEmpty())
                phone = e.areaCode.isEmpty() ? e.phone : QStringLiteral("1") + e.areaCode + e.phone;
    Phone.set(s, phone);
}

} // namespace DialUpChoice
