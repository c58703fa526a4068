#pragma once
#include <QByteArray>
#include <QList>

namespace sandbox {

class Site;

// Routes every test of the HTTP layer needs, on every logical host unless said otherwise:
//   /test/echo                      200 text: request line, headers in arrival order, blank line, body
//   /test/cookies/<case>            Set-Cookie answers for the cookie jar (see cookieCase())
//   /test/setcookie?c=<enc>&c=...   one Set-Cookie line per "c" field, in order
//   /test/redirect?status=N&to=<enc> a redirect with that status and Location
//   /test/redirect/relative         302 to "/test/echo?via=relative"
//   /test/redirect/absolute         301 to "http://<same host:port>/test/echo?via=absolute"
//   /test/status?code=N             that status with a small page
//   /test/body?ct=<enc>&hex=<hex>   exactly these body bytes with that Content-Type ("" for none)
//   /test/big?bytes=N               a page of N bytes
//   item host: /ws/eBayISAPI.dll?ViewItem&item=<digits>  a plain placeholder item page
namespace BasicPages {
void install(Site &site);

// The Set-Cookie values of a named case: "persistent", "session", "sru", "expired-sru", "expired",
// "equals", "twice", "noequals". Empty for an unknown name.
QList<QByteArray> cookieCase(const QByteArray &name);
} // namespace BasicPages

} // namespace sandbox
