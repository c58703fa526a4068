#pragma once
#include <QHash>
#include <QObject>
#include <QString>

// The secrets that the desktop's keyring keeps for this profile, held in memory for the run: the
// settings store then holds only a reference to each (net/Keyring reads them at start and moves the
// ones still stored protected over). Readers look a reference up here and never wait for the keyring,
// so a bid never waits on it.
class SecretCache : public QObject
{
    Q_OBJECT
public:
    // The secret a reference stands for; nothing when it is not (or not yet) known.
    const QString *find(const QString &reference) const;
    void put(const QString &reference, const QString &plain);
    void forget(const QString &reference);

    // True from the start of the keyring's first reading until every reference has been answered.
    bool loading() const { return m_loading; }
    void setLoading(bool on);

signals:
    // The first reading has ended: every reference is known or will not be.
    void loadEnded();
    // A secret was stored in its protected form (replacing previous, its old stored text): the keyring
    // takes it over where there is one.
    void stored(const QString &section, const QString &key, const QString &previous);

private:
    QHash<QString, QString> m_secrets;
    bool m_loading = false;
};
