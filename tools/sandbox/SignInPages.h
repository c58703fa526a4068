#pragma once
#include <QByteArray>

namespace sandbox {

class Site;

// The site's sign-in pages, over the members of Members::of(site):
//
// "signin" host
//   GET  /ws/eBayISAPI.dll?SignIn[&...]          the sign-in form, <title>Sign In</title>; with an
//                                                 "errmsg" field the refusal page, which also says
//                                                 "Your sign in information is not valid"
//   POST /ws/eBayISAPI.dll?...  MfcISAPICommand=SignInWelcome (query or body), fields userid, pass:
//        right password: a new session (Set-Cookie "s" without and "nonsession" with an expiry date),
//          302 to the member host's /ws/eBayISAPI.dll?MyeBay..., or, for the adult sign-in
//          (pageType=94), to the adult host's /aw-cgi/eBayISAPI.dll?AdultLoginShow...
//        otherwise: 302 back to /ws/eBayISAPI.dll?SignIn&errmsg=8 on the sign-in host
//   POST /ws/eBayISAPI.dll?MfcISAPICommand=AdultSignIn...  with a session: the session passes the
//        adult sign-in and the page says "Your information has been verified"; without one, the
//        sign-in page
// "adult" host
//   GET  /aw-cgi/eBayISAPI.dll?AdultLoginShow...  the adult terms, <title>Adult Login</title>
//
// How the credential POST answers is settable: {"cmd":"signin","answer":"redirect"} (the above),
// "noredirect" (200: a My eBay page on success, the refusal page otherwise), or "location" with
// "location":"<address>" (302 there whatever the password; cookies only on success). "refuse":true
// or false in the same command refuses every sign-in (see Members). Site knobs apply as usual.
namespace SignInPages {
void install(Site &site);

inline constexpr const char *RefusalText = "Your sign in information is not valid";
inline constexpr const char *VerifiedText = "Your information has been verified";
} // namespace SignInPages

} // namespace sandbox
