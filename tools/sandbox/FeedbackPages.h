#pragma once

namespace sandbox {

class Site;

// The site's feedback pages, over the members of Members::of(site) and the transactions a test adds.
//
// "feedback" host
//   GET  /ws1/eBayISAPI.dll?LeaveFeedbackShow    with a member's session: the first page of the
//        member's transactions that wait for feedback, each N (0, 1, ...) as hidden fields "ouserN",
//        "iN" and "transactidN" beside a link to its item page (".../ViewItem&item=<n>">name</a>);
//        "No Item(s) Found" when none waits. Without a session: 302 to the sign-in page.
//   POST /ws1/eBayISAPI.dll?LeaveMultipleFeedback  (MfcISAPICommand=LeaveMultipleFeedback, fields
//        userid, pass, then per row r from 1: ouserR, iR, transactidR, confirmR, whichR, commentR).
//        The member's session and password are needed, else the sign-in page. Rows with which "none"
//        are skipped; the others are checked first and taken only all together:
//          a transaction that already has feedback (or is not the member's)  "You have already left
//                                                                            feedback ..."
//          a comment over 80 characters                                      "Your comment is too long ..."
//          otherwise each is stored                                          "Your feedback has been left ..."
//   GET  /ws1/eBayISAPI.dll?ViewFeedback&userid=<id>, /aw-cgi/eBayISAPI.dll?ViewFeedback&userid=<id>,
//        /aw-cgi/eBayISAPI.dll?GetAndShowTransactions...: plain pages for a browser.
//
// Control commands:
//   {"cmd":"transaction","member":"bob","other":"sam","item":"1234","name":"Lamp"[,"id":"77"][,"left":true]}
//        adds a transaction ({"id":...}; ids count up from 5001 when not given)
//   {"cmd":"transaction","id":"77","left":true}  feedback left for a known transaction meanwhile
//   {"cmd":"feedback","pageSize":25,"answer":"normal"|"unknown"}  page length of the list; "unknown"
//        answers the form with a page that says none of the above (and stores nothing)
//   {"cmd":"feedbacks"}  {"transactions":[{"member","other","item","name","id","left","which","comment"}...]}
namespace FeedbackPages {
void install(Site &site);

inline constexpr int MaxComment = 80;
inline constexpr const char *AcceptedText = "Your feedback has been left";
inline constexpr const char *AlreadyLeftText = "You have already left feedback";
inline constexpr const char *TooLongText = "Your comment is too long";
} // namespace FeedbackPages

} // namespace sandbox
