/*
 * Serves feedback pages from one shared State that the control commands fill and read. The
 * "transaction" command adds or updates the sales a member owes feedback for. The list page shows
 * the signed-in member's pending ones as a form, and the leave handler checks every submitted row
 * before marking any of them left. The "feedback" command sets the page size and the answer mode,
 * and "feedbacks" lists everything. A profile page and a bare transactions page answer on every
 * host.
 */
#include "sandbox/FeedbackPages.h"

#include "sandbox/Members.h"
#include "sandbox/Site.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace sandbox::FeedbackPages {

namespace {
// One sale awaiting or holding feedback. member is who leaves it and other is the counterpart
// shown in the form; which and comment stay empty until a leave form or a command sets them.
struct Transaction
{
    QString member;
    QString other;
    QString item;
    QString name;
    QString id;
    bool left = false;
    QString which;
    QString comment;
};

// Shared by every handler install() registers. nextId numbers transactions that arrive without an
// id: 5001 first, then 5002.
struct State
{
    QList<Transaction> transactions;
    int pageSize = 25;
    bool unknownAnswer = false;
    int nextId = 5001;
};

// toLatin1() does not keep characters outside Latin-1, so anything else in a title or body is
// lost.
QByteArray page(const QString &title, const QString &body)
{
    return (QStringLiteral("<html><head><title>") + title + QStringLiteral("</title></head>\r\n<body>\r\n") + body
            + QStringLiteral("\r\n</body></html>"))
        .toLatin1();
}

// Given as a page when a leave form fails its sign-in check, unlike the redirect the list page
// gives.
Response signInForm()
{
    return Response::html(page(QStringLiteral("Sign In"),
                               QStringLiteral("<h1>Sign In</h1>\r\n<p>Please sign in to continue.</p>\r\n"
                                              "<form method=\"post\" action=\"/ws/eBayISAPI.dll?SignIn\">\r\n"
                                              "<p>User ID: <input type=\"text\" name=\"userid\"></p>\r\n"
                                              "<p>Password: <input type=\"password\" name=\"pass\"></p>\r\n</form>")));
}

// Member ids match regardless of case, for sessions, form fields and stored transactions alike.
bool sameMember(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The pointers point into state.transactions and stay valid only until that list changes; they
// come in the order the transactions were added.
QList<const Transaction *> pendingOf(const State &state, const QString &member)
{
    QList<const Transaction *> out;
    for (const Transaction &t : state.transactions)
        if (!t.left && sameMember(t.member, member))
            out.append(&t);
    return out;
}

Response list(Site &site, const State &state, const Request &r)
{
    const std::optional<QString> member = Members::of(site).memberForCookies(r);
    if (!member)
        return Response::redirect(302, site.url(QStringLiteral("signin")).toLatin1() + "/ws/eBayISAPI.dll?SignIn&ru=feedback");
    const QList<const Transaction *> pending = pendingOf(state, *member);
    if (pending.isEmpty())
        return Response::html(page(QStringLiteral("Leave Feedback"),
                                   QStringLiteral("<h1>Leave Feedback</h1>\r\n<p>No Item(s) Found</p>")));
    // Only the first page is ever built. With 60 pending and pageSize 25, shown is 25 and pages is
    // (60+24)/25 = 3, so the page reads "Page 1 of 3" and lists 25 rows; the qMax treats a page
    // size below 1 as 1.
    const int shown = int(qMin<qsizetype>(pending.size(), qMax(1, state.pageSize)));
    const int pages = int((pending.size() + shown - 1) / shown);
    QString body = QStringLiteral("<h1>Leave Feedback</h1>\r\n<p>Page 1 of ") + QString::number(pages)
                   + QStringLiteral("</p>\r\n<form method=\"post\" action=\"/ws1/eBayISAPI.dll?LeaveMultipleFeedback\">\r\n"
                                    "<table>\r\n");
    const QString item = site.url(QStringLiteral("item"));
    // Each row carries the counterpart, item and transaction id as hidden fields whose names end
    // in the row number.
    for (int n = 0; n < shown; ++n) {
        const Transaction &t = *pending[n];
        const QString k = QString::number(n);
        body += QStringLiteral("<tr><td><input type=\"hidden\" name=\"ouser") + k + QStringLiteral("\" value=\"")
                + t.other.toHtmlEscaped() + QStringLiteral("\">") + t.other.toHtmlEscaped()
                + QStringLiteral("</td>\r\n<td><input type=\"hidden\" name=\"i") + k + QStringLiteral("\" value=\"") + t.item
                + QStringLiteral("\"><a href=\"") + item + QStringLiteral("/ws/eBayISAPI.dll?ViewItem&item=") + t.item
                + QStringLiteral("\">") + t.name.toHtmlEscaped() + QStringLiteral("</a></td>\r\n<td><input type=\"hidden\" name=\"transactid")
                + k + QStringLiteral("\" value=\"") + t.id + QStringLiteral("\"></td></tr>\r\n");
    }
    body += QStringLiteral("</table>\r\n<input type=\"submit\" value=\"Leave Feedback\">\r\n</form>");
    return Response::html(page(QStringLiteral("Leave Feedback"), body));
}

Response answer(const QString &text)
{
    return Response::html(page(QStringLiteral("Leave Feedback"),
                               QStringLiteral("<h1>Leave Feedback</h1>\r\n<p>") + text.toHtmlEscaped() + QStringLiteral("</p>")));
}

Response leave(Site &site, State &state, const Request &r)
{
    Members &members = Members::of(site);
    const std::optional<QString> member = members.memberForCookies(r);
    const QString id = QString::fromLatin1(r.param("userid"));
    // The session's member must be the form's userid and the password must check; any failure
    // gives the sign-in form and changes nothing.
    if (!member || !sameMember(*member, id) || !members.checkPassword(id, QString::fromLatin1(r.param("pass"))))
        return signInForm();
    // In the unknown-answer mode no row is read and no transaction changes.
    if (state.unknownAnswer)
        return answer(QStringLiteral("Thank you for visiting. Please come back soon."));

    // Matched rows are collected first and applied only after every row has passed, so an error on
    // any row leaves all transactions as they were.
    struct Taken
    {
        Transaction *t;
        QString which;
        QString comment;
    };
    QList<Taken> taken;
    // Rows are read from 1 up to the first number without an ouser field. A row whose which is
    // none, in any case, is skipped entirely, so its item and id are never checked.
    for (int row = 1; r.hasParam("ouser" + QByteArray::number(row)); ++row) {
        const QByteArray n = QByteArray::number(row);
        const QString which = QString::fromLatin1(r.param("which" + n));
        if (which.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
            continue;
        const QString item = QString::fromLatin1(r.param("i" + n));
        const QString tid = QString::fromLatin1(r.param("transactid" + n));
        Transaction *found = nullptr;
        // There is no break, so when several transactions match, the last one wins.
        for (Transaction &t : state.transactions)
            if (t.id == tid && t.item == item && sameMember(t.member, *member))
                found = &t;
        // An unknown id, an item that does not belong to it, another member's transaction, or one
        // already left all get the already-left answer.
        if (!found || found->left)
            return answer(QLatin1String(AlreadyLeftText) + QStringLiteral(" for item ") + item + QLatin1Char('.'));
        // The comment as the member's form sent it, one character per byte of the page's code page.
        const QString comment = QString::fromLatin1(r.param("comment" + n));
        if (comment.size() > MaxComment)
            return answer(QLatin1String(TooLongText) + QStringLiteral(" for item ") + item
                          + QStringLiteral(": comments are limited to 80 characters."));
        taken.append({found, which, comment});
    }
    // Two rows naming the same transaction both pass, since left is set only here, and both count
    // in the total.
    for (const Taken &t : taken) {
        t.t->left = true;
        t.t->which = t.which;
        t.t->comment = t.comment;
    }
    // When every row is none, the answer reports 0 transaction(s).
    return answer(QLatin1String(AcceptedText) + QStringLiteral(" for ") + QString::number(taken.size())
                  + QStringLiteral(" transaction(s). Thank you."));
}

Response memberPage(const Request &r)
{
    // The score is fixed; only the escaped userid varies.
    const QString id = QString::fromLatin1(r.param("userid")).toHtmlEscaped();
    return Response::html(page(QStringLiteral("Feedback Profile for ") + id,
                               QStringLiteral("<h1>Feedback Profile for ") + id + QStringLiteral("</h1>\r\n<p>Feedback Score: 12</p>")));
}

QJsonObject toJson(const Transaction &t)
{
    return {{QLatin1String("member"), t.member}, {QLatin1String("other"), t.other}, {QLatin1String("item"), t.item},
            {QLatin1String("name"), t.name},     {QLatin1String("id"), t.id},       {QLatin1String("left"), t.left},
            {QLatin1String("which"), t.which},   {QLatin1String("comment"), t.comment}};
}
} // namespace

void install(Site &site)
{
    // One State is shared by all handlers and commands below; the site is captured by reference
    // and must outlive them.
    const auto state = std::make_shared<State>();
    const QString feedback = QStringLiteral("feedback");
    site.on(feedback, "GET", "/ws1/eBayISAPI.dll?LeaveFeedbackShow",
            [&site, state](const Request &r) -> std::optional<Response> { return list(site, *state, r); });
    site.on(feedback, "POST", "/ws1/eBayISAPI.dll", [&site, state](const Request &r) -> std::optional<Response> {
        // Any other MfcISAPICommand gets no response from this handler.
        if (r.param("MfcISAPICommand").compare("LeaveMultipleFeedback", Qt::CaseInsensitive) != 0)
            return std::nullopt;
        return leave(site, *state, r);
    });
    // The profile page answers on every host at both paths.
    for (const QByteArray &path : {QByteArray("/ws1/eBayISAPI.dll?ViewFeedback"), QByteArray("/aw-cgi/eBayISAPI.dll?ViewFeedback")})
        site.on(QStringLiteral("*"), "GET", path, [](const Request &r) -> std::optional<Response> { return memberPage(r); });
    site.on(QStringLiteral("*"), "GET", "/aw-cgi/eBayISAPI.dll?GetAndShowTransactions",
            [](const Request &) -> std::optional<Response> {
                return Response::html(page(QStringLiteral("Leave Feedback"), QStringLiteral("<h1>Leave Feedback</h1>")));
            });

    site.onCommand(QStringLiteral("transaction"), [state](const QJsonObject &o) {
        Transaction t;
        t.member = o.value(QLatin1String("member")).toString();
        t.other = o.value(QLatin1String("other")).toString();
        t.item = o.value(QLatin1String("item")).toString();
        t.name = o.value(QLatin1String("name")).toString();
        t.id = o.value(QLatin1String("id")).toString();
        t.left = o.value(QLatin1String("left")).toBool();
        // A known id: feedback left for it meanwhile (or taken back), as from elsewhere.
        for (Transaction &known : state->transactions)
            if (!t.id.isEmpty() && known.id == t.id) {
                known.left = t.left;
                return QJsonObject{{QLatin1String("id"), t.id}};
            }
        // A new transaction needs a member and an item; an empty id gets the next number.
        if (t.member.isEmpty() || t.item.isEmpty())
            return Site::refusal(QStringLiteral("transaction: member and item are needed"));
        if (t.id.isEmpty())
            t.id = QString::number(state->nextId++);
        state->transactions.append(t);
        return QJsonObject{{QLatin1String("id"), t.id}};
    });
    site.onCommand(QStringLiteral("feedback"), [state](const QJsonObject &o) {
        if (o.contains(QLatin1String("pageSize")))
            state->pageSize = qMax(1, o.value(QLatin1String("pageSize")).toInt());
        const QString a = o.value(QLatin1String("answer")).toString();
        if (a == QLatin1String("unknown"))
            state->unknownAnswer = true;
        else if (a == QLatin1String("normal"))
            state->unknownAnswer = false;
        else if (!a.isEmpty())
            return Site::refusal(QStringLiteral("feedback: unknown answer"));
        return QJsonObject{};
    });
    site.onCommand(QStringLiteral("feedbacks"), [state](const QJsonObject &) {
        QJsonArray a;
        // Left transactions are listed too, with the which and comment their form gave.
        for (const Transaction &t : std::as_const(state->transactions))
            a.append(toJson(t));
        return QJsonObject{{QLatin1String("transactions"), a}};
    });
}

} // namespace sandbox::FeedbackPages
