#include "mail/Pop3Client.h"

#include "common/AppState.h"
#include "common/Aside.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "core/TextSearch.h"
#include "mail/MailReplies.h"
#include "mail/MailSocket.h"
#include "net/PasswordStore.h"

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QSet>

#include <algorithm>
#include <utility>

const QString Pop3Client::TimeoutText = QStringLiteral("POP3 Timeout...");
const QString Pop3Client::PlainRefusedText =
    QStringLiteral("Error! The Incoming Server Offers No Encryption - Password Not Sent");
const QString Pop3Client::TooLargeText = QStringLiteral("Remote Access eMail Check - POP3 Reply Over ")
                                         + QString::number(MaxReplyBytes / (1024 * 1024))
                                         + QStringLiteral(" MB - Check Ended");

QString Pop3Client::replyOverdueText(int totalMs)
{
    return QStringLiteral("Remote Access eMail Check - POP3 Timeout - Reply Not Complete After ")
           + QString::number(totalMs / 1000) + QStringLiteral(" Seconds");
}

QString Pop3Client::checkOverdueText(int checkMs)
{
    return QStringLiteral("Remote Access eMail Check - POP3 Timeout - Check Not Complete After ")
           + QString::number(checkMs / 1000) + QStringLiteral(" Seconds");
}

QString Pop3Client::requestTooLargeText(qint64 size)
{
    const QString bytes = size < 0 ? QStringLiteral("Of Unknown Size") : QStringLiteral("Of ") + QString::number(size)
                                                                          + QStringLiteral(" Bytes");
    return QStringLiteral("Remote Access eMail Check - Mail ") + bytes + QStringLiteral(" Over ")
           + QString::number(MaxRequestBytes / 1024)
           + QStringLiteral(" KB Is Not A Request - Marked As Seen, Not Downloaded");
}

using MailReplies::Framing;

Pop3Client::Pop3Client(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
}

bool Pop3Client::Check_Subject(const QString &header, const QString &subject)
{
    static constexpr QLatin1String SubjectLabel("Subject:");
    const qsizetype label = header.indexOf(SubjectLabel);
    if (label < 0)
        return false;
    const qsizetype start = TextSearch::posAfter(label, SubjectLabel);
    const qsizetype end = header.indexOf(QStringLiteral("\r\n"), start);
    if (end < 0)
        return false;
    return header.mid(start, end - start).trimmed().toUpper() == subject.toUpper();
}

namespace {
// One look into the mailbox: the connection, what the server has said so far, and the dialogue's steps.
// A step ends the dialogue by what it returns: Next goes on to the next step, Quit says goodbye to the
// server first (nothing went wrong), Stop drops the connection (a failure or time-out, already noted in
// the result).
// A step never awaits inside a condition: GCC 12 destroys a task awaited in an if's condition a second
// time when the step's frame goes, which here is as soon as the step has ended, and so frees the task's
// frame under a later one.
class Pop3Dialogue
{
    enum class Step { Next, Quit, Stop };
    QCoro::Task<Step> greet();
    QCoro::Task<Step> offerTls();
    QCoro::Task<Step> refusePlain();
    QCoro::Task<Step> signIn();
    QCoro::Task<Step> count();
    QCoro::Task<Step> listNew();
    QCoro::Task<Step> fetchNew();

public:
    using Result = Pop3Client::Result;
    using StepFn = QCoro::Task<Step> (Pop3Dialogue::*)();
    // The steps in the order they run.
    static constexpr StepFn Steps[] = {&Pop3Dialogue::greet,  &Pop3Dialogue::offerTls, &Pop3Dialogue::refusePlain,
                                       &Pop3Dialogue::signIn, &Pop3Dialogue::count,    &Pop3Dialogue::listNew,
                                       &Pop3Dialogue::fetchNew};

    Pop3Dialogue(AppState &state, const MailTimings &t, const SeenList &seen, Pop3Client::RequestTaker takeRequest);

    Result result;
    MailSocket socket{Pop3Client::MaxReplyBytes};
    QString server;
    int port = 0;

    // Runs the steps until one ends the dialogue (the caller opens and closes the socket).
    QCoro::Task<> run();

private:
    QCoro::Task<> quit();
    struct Fetched
    {
        bool ok = false;
        bool tooLarge = false; // too large to be a request: not retrieved (a server without TOP)
        QString header;
        QString whole; // "" until the whole mail was retrieved
    };
    enum class Size { Within, Over, Lost };
    QCoro::Task<Fetched> fetchHeader(const QByteArray &number);
    QCoro::Task<Size> requestSize(const QByteArray &number);
    QCoro::Task<bool> fetchOne(qsizetype k);
    QCoro::Task<bool> ask(const QByteArray &command, Framing framing);
    void lost(const MailSocket::Reply &r);
    QCoro::Task<> readListing(QByteArray reply);
    MailSocket::Limits limits() const;

    AppState &m_state;
    const MailTimings m_t;
    const QSet<QString> m_seen; // the seen list's identifiers as the check began (a copy that shares them)
    const Pop3Client::RequestTaker m_takeRequest;
    QByteArray m_user;
    QByteArray m_password;
    QString m_subject;
    bool m_allowPlain = false;
    QDeadlineTimer m_checkDeadline;
    QByteArray m_reply;   // the last "+OK" reply
    bool m_overSize = false;
    QVector<SeenList::Listed> m_fresh; // the new mails, in listing order
    QSet<QString> m_freshUids;
};

Pop3Dialogue::Pop3Dialogue(AppState &state, const MailTimings &t, const SeenList &seen,
                           Pop3Client::RequestTaker takeRequest)
    : m_state(state)
    , m_t(t)
    , m_seen(seen.uids())
    , m_takeRequest(std::move(takeRequest))
{
    IniFile &s = m_state.settings;
    namespace R = Keys::Remote;
    server = R::ActPOP3Server.get(s);
    port = R::ActPOP3Port.get(s).trimmed().toInt();
    m_user = R::ActName.get(s).toUtf8();
    m_password = PasswordStore(m_state).read(R::ActPass).toUtf8();
    m_subject = R::RemSubject.get(s);
    m_allowPlain = R::AllowPlainAuth.get(s);
    m_checkDeadline = QDeadlineTimer(qMax(m_t.checkMs, 0));
}

// Each reply gets its own time, never past the check's.
MailSocket::Limits Pop3Dialogue::limits() const
{
    return MailSocket::Limits{m_t.replyMs, qMin<qint64>(m_t.replyTotalMs, m_checkDeadline.remainingTime())};
}

// A reply that did not come: the dialogue ends timed out or failed.
void Pop3Dialogue::lost(const MailSocket::Reply &r)
{
    switch (r.status) {
    case MailSocket::Reply::Status::Complete:
        break;
    case MailSocket::Reply::Status::Silent:
        result.end = Result::End::Timeout;
        break;
    case MailSocket::Reply::Status::Overdue:
        result.end = Result::End::Timeout;
        m_state.log(m_checkDeadline.hasExpired() ? Pop3Client::checkOverdueText(m_t.checkMs)
                                                 : Pop3Client::replyOverdueText(m_t.replyTotalMs));
        break;
    case MailSocket::Reply::Status::TooLarge:
        m_overSize = true;
        result.end = Result::End::Failed;
        result.failure = Pop3Client::TooLargeText;
        break;
    case MailSocket::Reply::Status::Failed:
        result.end = Result::End::Failed;
        result.failure = socket.errorNumber() == 11004
                             ? QStringLiteral("Error 11004, Connection Failed....")
                             : QStringLiteral("Error ") + QString::number(socket.errorNumber()) + QStringLiteral(", ")
                                   + socket.errorDescription();
        break;
    }
}

// Sends a command (none for the greeting) and waits for its reply: true when it is "+OK". Ends the
// dialogue as failed or timed out otherwise.
QCoro::Task<bool> Pop3Dialogue::ask(const QByteArray &command, Framing framing)
{
    if (!command.isEmpty())
        socket.sendLine(command);
    const MailSocket::Reply r = co_await socket.reply(framing, limits());
    if (!r.complete()) {
        lost(r);
        co_return false;
    }
    m_reply = r.text;
    if (!m_reply.startsWith('+')) {
        result.end = Result::End::Failed;
        result.failure = MailReplies::replyText(m_reply);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> Pop3Dialogue::quit()
{
    socket.sendLine("QUIT");
    co_await socket.reply(Framing::Pop3Line, limits());
}

QCoro::Task<Pop3Dialogue::Step> Pop3Dialogue::greet()
{
    const bool ok = co_await ask({}, Framing::Pop3Line);
    co_return ok ? Step::Next : Step::Stop;
}

// What the server offers (a server without CAPA offers nothing); STLS when it offers that.
QCoro::Task<Pop3Dialogue::Step> Pop3Dialogue::offerTls()
{
    socket.sendLine("CAPA");
    const MailSocket::Reply caps = co_await socket.reply(Framing::Pop3Multi, limits());
    if (!caps.complete()) {
        lost(caps);
        co_return Step::Stop;
    }
    bool stls = false;
    if (caps.text.startsWith('+'))
        for (const QByteArray &line : caps.text.split('\n'))
            stls = stls || line.trimmed().toUpper() == "STLS";
    if (socket.encrypted() || !stls)
        co_return Step::Next;
    const bool stlsTaken = co_await ask("STLS", Framing::Pop3Line);
    if (!stlsTaken)
        co_return Step::Stop;
    const bool encrypted = co_await socket.startTls(limits());
    if (!encrypted) {
        lost(MailSocket::Reply{socket.failed() ? MailSocket::Reply::Status::Failed : MailSocket::Reply::Status::Silent,
                               {}});
        co_return Step::Stop;
    }
    co_return Step::Next;
}

QCoro::Task<Pop3Dialogue::Step> Pop3Dialogue::refusePlain()
{
    if (socket.encrypted() || m_allowPlain)
        co_return Step::Next;
    result.end = Result::End::Failed;
    result.failure = Pop3Client::PlainRefusedText;
    co_return Step::Quit;
}

QCoro::Task<Pop3Dialogue::Step> Pop3Dialogue::signIn()
{
    const bool userTaken = co_await ask("USER " + m_user, Framing::Pop3Line);
    if (!userTaken)
        co_return Step::Stop;
    const bool passTaken = co_await ask("PASS " + m_password, Framing::Pop3Line);
    if (!passTaken)
        co_return Step::Stop;
    co_return Step::Next;
}

QCoro::Task<Pop3Dialogue::Step> Pop3Dialogue::count()
{
    const bool counted = co_await ask("STAT", Framing::Pop3Line);
    if (!counted)
        co_return Step::Stop;
    // "+OK <count> <size>": the first number after the status word.
    result.total = m_reply.mid(3).trimmed().split(' ').value(0).toInt();
    if (result.total < 1) {
        m_state.log(QStringLiteral("Remote Access eMail Check - No Messages"));
        co_return Step::Quit;
    }
    co_return Step::Next;
}

// The UIDL reply as it came: its status line, "<number> <identifier>" lines, the end line. Read a share
// at a time, the main loop turning in between, and each identifier looked up once in a hash: a first
// look into a box of hundreds of thousands of mails never holds the main thread.
QCoro::Task<> Pop3Dialogue::readListing(QByteArray reply)
{
    const qsizetype statusEnd = reply.indexOf('\n');
    qsizetype at = statusEnd < 0 ? reply.size() : statusEnd + 1;
    // Room for every mail the box counts, made at once (no more than the reply has lines): a list or a
    // hash of hundreds of thousands that grows by doubling copies or rehashes all of it into new memory in
    // one turn, tens of milliseconds each time (more where fresh memory is slow to come by), while room
    // made ahead is filled a share at a time.
    const qsizetype room = std::min<qsizetype>(result.total, reply.count('\n'));
    result.listing.reserve(room);
    m_fresh.reserve(room);
    m_freshUids.reserve(room);
    int inTurn = 0;
    while (at < reply.size()) {
        qsizetype end = reply.indexOf('\n', at);
        if (end < 0)
            end = reply.size();
        QByteArrayView line(reply.constData() + at, end - at);
        at = end + 1;
        if (++inTurn == Pop3Client::ListingLinesPerTurn) {
            inTurn = 0;
            co_await nextTurn();
        }
        // "<number> <identifier>": the identifier is the rest of the line, every byte of it. The end line
        // (and any line a server stuffed with a dot) starts with no number and is passed over.
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype blank = line.indexOf(' ');
        if (blank <= 0 || blank + 1 >= line.size()
            || !std::all_of(line.cbegin(), line.cbegin() + blank, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const SeenList::Listed l{QString::fromLatin1(line.first(blank)), QString::fromLatin1(line.sliced(blank + 1))};
        result.listing.append(l);
        // A mail listed twice is looked at once.
        if (m_seen.contains(l.uid) || m_freshUids.contains(l.uid))
            continue;
        m_freshUids.insert(l.uid);
        m_fresh.append(l);
    }
}

QCoro::Task<Pop3Dialogue::Step> Pop3Dialogue::listNew()
{
    const bool listed = co_await ask("UIDL", Framing::Pop3Multi);
    if (!listed)
        co_return Step::Stop;
    const QByteArray listing = std::exchange(m_reply, {});
    co_await readListing(listing);
    const QString totalText = QStringLiteral("Remote Access eMail Check - Message Total ") + QString::number(result.total);
    if (m_fresh.isEmpty()) {
        m_state.log(totalText + QStringLiteral(" - No New Messages"));
        co_return Step::Quit;
    }
    m_state.log(totalText + QStringLiteral(" - New Messages ") + QString::number(m_fresh.size()));
    co_return Step::Next;
}

// Whether a mail is small enough to be a request, by the size the server lists for it (LIST n). One
// that is not is logged; Lost: the dialogue has ended.
QCoro::Task<Pop3Dialogue::Size> Pop3Dialogue::requestSize(const QByteArray &number)
{
    const bool listed = co_await ask("LIST " + number, Framing::Pop3Line);
    if (!listed)
        co_return Size::Lost;
    // "+OK <number> <size>"
    bool readable = false;
    const qint64 size = m_reply.mid(3).simplified().split(' ').value(1).toLongLong(&readable);
    if (readable && size >= 0 && size <= Pop3Client::MaxRequestBytes)
        co_return Size::Within;
    m_state.log(Pop3Client::requestTooLargeText(readable ? size : -1));
    co_return Size::Over;
}

// A new mail's header: TOP, or the whole mail where the server has no TOP (when it is small enough to
// be a request at all).
QCoro::Task<Pop3Dialogue::Fetched> Pop3Dialogue::fetchHeader(const QByteArray &number)
{
    Fetched f;
    socket.sendLine("TOP " + number + " 0");
    const MailSocket::Reply top = co_await socket.reply(Framing::Pop3Multi, limits());
    if (!top.complete()) {
        lost(top);
        co_return f;
    }
    if (top.text.startsWith('+')) {
        f.header = QString::fromUtf8(MailReplies::pop3Body(top.text));
        f.ok = true;
        co_return f;
    }
    // No TOP on this server: the subject is read from the whole mail.
    const Size size = co_await requestSize(number);
    if (size == Size::Lost)
        co_return f;
    f.ok = true;
    f.tooLarge = size == Size::Over;
    if (f.tooLarge)
        co_return f;
    f.ok = co_await ask("RETR " + number, Framing::Pop3Multi);
    if (f.ok)
        f.header = f.whole = QString::fromUtf8(MailReplies::pop3Body(std::exchange(m_reply, {})));
    co_return f;
}

// The k-th new mail: a request when its subject is the remote-control subject and it is small enough,
// handed over at once; else one of the others.
QCoro::Task<bool> Pop3Dialogue::fetchOne(qsizetype k)
{
    const QString uid = m_fresh[k].uid;
    const QByteArray number = m_fresh[k].number.toLatin1();
    Fetched f = co_await fetchHeader(number);
    if (!f.ok) {
        if (m_overSize)
            result.others.append(uid); // never a request: the next check goes past it
        co_return false;
    }
    const qsizetype headerEnd = f.header.indexOf(QStringLiteral("\r\n\r\n"));
    const QString header = headerEnd < 0 ? f.header : f.header.left(headerEnd + 2);
    if (f.tooLarge || !Pop3Client::Check_Subject(header, m_subject)) {
        result.others.append(uid);
        co_return true;
    }
    if (f.whole.isEmpty()) {
        const Size size = co_await requestSize(number);
        if (size == Size::Lost)
            co_return false;
        if (size == Size::Over) {
            result.others.append(uid);
            co_return true;
        }
        const bool retrieved = co_await ask("RETR " + number, Framing::Pop3Multi);
        if (!retrieved) {
            if (m_overSize)
                result.others.append(uid);
            co_return false;
        }
        f.whole = QString::fromUtf8(MailReplies::pop3Body(std::exchange(m_reply, {})));
    }
    result.requests.append(uid);
    if (m_takeRequest)
        m_takeRequest(Pop3Client::Mail{uid, f.whole});
    co_return true;
}

QCoro::Task<Pop3Dialogue::Step> Pop3Dialogue::fetchNew()
{
    for (qsizetype k = 0; k < m_fresh.size(); ++k) {
        const bool fetched = co_await fetchOne(k);
        if (!fetched)
            co_return Step::Stop;
    }
    co_return Step::Quit;
}

QCoro::Task<> Pop3Dialogue::run()
{
    for (const StepFn step : Steps) {
        const Step next = co_await (this->*step)();
        if (next == Step::Next)
            continue;
        if (next == Step::Quit)
            co_await quit();
        break;
    }
    // The new mails of a first look are the whole box: let go aside, as the listing is.
    letGoAside(std::make_pair(std::exchange(m_fresh, {}), std::exchange(m_freshUids, {})));
}
} // namespace

QCoro::Task<Pop3Client::Result> Pop3Client::check(const SeenList &seen, RequestTaker takeRequest)
{
    // The dialogue needs nothing of this object once it has begun, so it ends well also when its owner
    // is gone meanwhile.
    AppState &state = m_state;
    Pop3Dialogue d(state, timings, seen, std::move(takeRequest));
    d.socket.open(d.server, quint16(d.port), d.port == 995);
    co_await d.run();
    d.socket.close();

    const Result &result = d.result;
    if (result.end == Result::End::Failed) {
        state.status(result.failure);
        state.log(result.failure);
    } else if (result.end == Result::End::Timeout) {
        state.status(TimeoutText);
    }
    co_return result;
}
