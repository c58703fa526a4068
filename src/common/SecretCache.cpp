/*
 * Holds secrets in a hash by reference and signals once when a loading phase ends.
 */
#include "common/SecretCache.h"

const QString *SecretCache::find(const QString &reference) const
{
    const auto it = m_secrets.constFind(reference);
    return it == m_secrets.constEnd() ? nullptr : &it.value();
}

void SecretCache::put(const QString &reference, const QString &plain)
{
    m_secrets.insert(reference, plain);
}

void SecretCache::forget(const QString &reference)
{
    m_secrets.remove(reference);
}

void SecretCache::setLoading(bool on)
{
    // Only the change from loading to not loading emits, so a repeated setLoading(false) stays
    // silent.
    const bool ended = m_loading && !on;
    m_loading = on;
    if (ended)
        emit loadEnded();
}
