#pragma once
#include "core/PageReaders.h"
#include "net/HttpExchange.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QNetworkAccessManager;
struct AppState;

// One fetched item page: its markup, its plain text (the text the page readers work on) and its title.
struct ItemPageResult
{
    // Where the page came from.
    enum class Source {
        Direct,   // the fresh direct download
        Exchange, // the program's own exchange
        None,     // no page
    };
    Source source = Source::None;
    QString PageHTML;
    QString PageInnerText;
    QString PageTitle;      // what Get_Page_Title finds in the markup
    bool cancelled = false; // a cancel stopped the fetch (then source is None)

    bool ok() const { return source != Source::None; }
};

// A page's plain text and title, and what the readers find on it.
struct ItemPageReading
{
    QString html; // the markup, when the reading decoded it from the page's bytes (readFetchedPage)
    QString text;
    QString title;
    EndTimeRead read = EndTimeRead::Failed;
    ParseResults results;
};

// Reading a page takes time in proportion to its length, and a broken or hostile page as large as a fetch
// lets through takes long enough to be felt: these read on a thread aside and resume the caller from the
// main loop, which may find its records changed meanwhile.

// The plain text and title of a page's markup.
QCoro::Task<ItemPageReading> readPageText(QString html);
// The same of a page as it came in: its bytes decoded into markup by the charset the answer's
// Content-Type or the page declares (PageCharset::decode), then read. The bytes are the reading's
// (given over, not copied) and let go on its thread.
QCoro::Task<ItemPageReading> readFetchedPage(QByteArray body, QByteArray contentType);
// The end time, title and figures of a page (text as readPageText made it); text and title stay empty.
QCoro::Task<ItemPageReading> readItemFacts(QString html, QString text, ReaderValues values);

// Fetches item pages. Each fetch first downloads the page directly and fresh: a GET that no cache may
// answer (no local cache, "Cache-Control: no-cache" for any cache on the way), without the member's
// cookies, following redirects as a browser download does. Only when that brings no page (no answer,
// a status of 400 or more, an empty page) does it ask through the program's own exchange, with the
// current member's cookies, following redirects; the first page that road brings in a run is noted in
// the operation log ("Using HTTP Mode -", once per run).
class ItemPageFetcher
{
public:
    ItemPageFetcher(AppState &state, HttpExchange &exchange);
    ~ItemPageFetcher();

    // Stops the downloads under way and starts no new one: the program is closing (see
    // HttpExchange::shutdown).
    void shutdown();

    // URL as the callers build it ("http://host/ws/eBayISAPI.dll?ViewItem&item=N"); a host whose
    // setting asks for HTTPS is reached by HTTPS whatever the URL says. The group decides which
    // cancel may stop the fetch (the refreshes' cancel stops the Download group).
    QCoro::Task<ItemPageResult> Get_ItemPage(QString URL, CancelGroup group = CancelGroup::None);

    // The item page address of the US site's item host: "http://<host>/ws/eBayISAPI.dll?ViewItem&item=<n>".
    static QString itemPageUrl(const AppState &state, const QString &itemNumber);
    // Its path and query: "/ws/eBayISAPI.dll?ViewItem&item=<n>".
    static QString itemPagePath(const QString &itemNumber);

    // The direct download's user agent (the exchange sends "Mozilla/4.0").
    static const QByteArray FreshUserAgent;

private:
    struct Fetched
    {
        QByteArray body; // empty when the download brought no page
        QByteArray contentType;
    };
    // The body of the direct download as it came, undecoded.
    QCoro::Task<Fetched> freshGet(QString URL, CancelGroup group, bool *cancelled);

    AppState &m_state;
    HttpExchange &m_exchange;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    bool m_closing = false;
};
