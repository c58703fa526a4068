#pragma once
#include <QString>

// Whether a page the site sent is its sign-in page. A session that ran out gets the sign-in page in
// place of whatever was asked for, and that page may quote phrases of others (a bid confirmation's,
// say); it must never be read as the page asked for.
//
// A page is the sign-in page when any of its titles (entities decoded, blanks collapsed, letter case
// ignored) says "Sign In" as words of its own ("Sign In", "Sign In - eBay", "eBay Sign In",
// "Sign&nbsp;In"), or when it holds the sign-in form: a form with a password field whose action is the
// sign-in (its address names "SignIn", or it goes to signInHost, or the form's MfcISAPICommand is a
// sign-in command). A form with a password field and another action (a bid's confirmation) is not
// the sign-in form.
bool isSignInPage(const QString &html, const QString &signInHost = {});
