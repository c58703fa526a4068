/*
 * Decides whether a fault or timing setting applies to a request, lays it over the handler's
 * response, and converts settings to and from JSON. routeMatches is the shared host, method and
 * prefix test. matches() adds the item and parameter filters and the remaining-use count.
 * applyTo() overwrites only the response fields that the setting actually sets.
 */
#include "sandbox/Knob.h"

namespace sandbox {

bool routeMatches(const QString &host, const QByteArray &method, const QByteArray &pathPrefix,
                  const Request &r)
{
    // The host is compared ignoring case, while the method is compared exactly, so "get" does not
    // match "GET". An empty value or "*" matches anything.
    if (!host.isEmpty() && host != QLatin1String("*") && host.compare(r.host, Qt::CaseInsensitive) != 0)
        return false;
    if (!method.isEmpty() && method != "*" && method != r.method)
        return false;
    // The prefix is compared against the whole target, query included and ignoring case:
    // "/ws/eBayISAPI.dll?ViewItem" matches "/ws/ebayisapi.dll?viewitem&item=1". An empty prefix
    // matches every target.
    return r.target.left(pathPrefix.size()).compare(pathPrefix, Qt::CaseInsensitive) == 0;
}

bool Knob::matches(const Request &r) const
{
    // A times value of 0 means the setting is used up. Both -1 (no limit) and positive counts
    // pass; this method does not count down.
    return times != 0 && routeMatches(host, method, pathPrefix, r) && (item.isEmpty() || r.param("item") == item)
           && (withParam.isEmpty() || r.hasParam(withParam)) && (withoutParam.isEmpty() || !r.hasParam(withoutParam));
}

void Knob::applyTo(Response &r) const
{
    if (delayMs > 0)
        r.delayMs = delayMs;
    // The stall length is copied only together with stallAfter, so a stallMs given without
    // stallAfter has no effect.
    if (stallAfter >= 0) {
        r.stallAfter = stallAfter;
        r.stallMs = stallMs;
    }
    if (status > 0) {
        r.status = status;
        // The reason is cleared so head() writes the usual phrase for the new status rather than
        // the handler's phrase.
        r.reason.clear();
    }
    if (drop != Response::Drop::None)
        r.drop = drop;
}

Knob Knob::fromJson(const QJsonObject &o)
{
    Knob k;
    k.host = o.value(QLatin1String("host")).toString();
    k.method = o.value(QLatin1String("method")).toString().toLatin1();
    k.pathPrefix = o.value(QLatin1String("path")).toString().toLatin1();
    k.item = o.value(QLatin1String("item")).toString().toLatin1();
    k.withParam = o.value(QLatin1String("withParam")).toString().toLatin1();
    k.withoutParam = o.value(QLatin1String("withoutParam")).toString().toLatin1();
    k.delayMs = o.value(QLatin1String("delayMs")).toInt(0);
    k.stallAfter = o.value(QLatin1String("stallAfter")).toInt(-1);
    k.stallMs = o.value(QLatin1String("stallMs")).toInt(-1);
    k.status = o.value(QLatin1String("status")).toInt(0);
    const QString drop = o.value(QLatin1String("drop")).toString();
    if (drop == QLatin1String("close"))
        k.drop = Response::Drop::Close;
    else if (drop == QLatin1String("reset"))
        k.drop = Response::Drop::Reset;
    // An absent "times" gives -1, meaning no limit. An absent "drop", or any word other than close
    // or reset, leaves Drop::None.
    k.times = o.value(QLatin1String("times")).toInt(-1);
    return k;
}

QJsonObject Knob::toJson() const
{
    // Indexed by the enum's value, so this order must follow Drop's declaration order: None,
    // Close, Reset.
    static const char *const drops[] = {"none", "close", "reset"};
    return QJsonObject{{QLatin1String("host"), host},
                       {QLatin1String("method"), QString::fromLatin1(method)},
                       {QLatin1String("path"), QString::fromLatin1(pathPrefix)},
                       {QLatin1String("item"), QString::fromLatin1(item)},
                       {QLatin1String("withParam"), QString::fromLatin1(withParam)},
                       {QLatin1String("withoutParam"), QString::fromLatin1(withoutParam)},
                       {QLatin1String("delayMs"), delayMs},
                       {QLatin1String("stallAfter"), stallAfter},
                       {QLatin1String("stallMs"), stallMs},
                       {QLatin1String("status"), status},
                       {QLatin1String("drop"), QLatin1String(drops[int(drop)])},
                       {QLatin1String("times"), times}};
}

} // namespace sandbox
