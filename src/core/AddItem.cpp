#include "core/AddItem.h"

#include "common/AppState.h"
#include "common/BusyFlag.h"
#include "common/DebugDump.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/ItemNumber.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "core/ItemHistory.h"
#include "core/ItemList.h"
#include "core/ItemOrder.h"
#include "core/ItemPage.h"
#include "core/ItemReadings.h"
#include "core/PageReaders.h"
#include "core/SavedItemPage.h"
#include "net/HttpExchange.h"
#include "net/SignIn.h"
#include "net/SiteHosts.h"
#include "net/SiteTable.h"

#include <QScopeGuard>

#include <algorithm>
#include <optional>
#include <utility>

const QString ItemAdder::NoUserText = QStringLiteral("No User is Selected! Can not Add Item!");
const QString ItemAdder::InvalidNumberText = QStringLiteral("Invalid Auction Item Number!");
const QString ItemAdder::DuplicateText = QStringLiteral("This item has already been added!");
const QString ItemAdder::DownloadFailedText = QStringLiteral("Error! Item Download Failed!");
const QString ItemAdder::AdultRequiredText = QStringLiteral("Adult Signin Required for this Item....");
const QString ItemAdder::AdultDownloadFailedText = QStringLiteral("Error! Adult Item Download Failed!");
const QString ItemAdder::NotValidPageText = QStringLiteral("Not Valid Item Page, Can't Add Item");
const QString ItemAdder::BalloonTitle = QStringLiteral("Quillon II");

namespace {
constexpr int InfoIcon = 1;
constexpr int ErrorIcon = 3;
// The list's count is a 16-bit number: one more item than it holds is an overflow.
constexpr int OverflowError = 6;

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// An add (or a page copy) under way, in the adder's list from here to its end, whichever way it ends,
// or until release(). Lives in the add's frame, which ends only while the adder does (resumed from the
// main loop).
class UnderWay
{
public:
    UnderWay(QStringList &adding, const QString &n) : m_adding(adding), m_n(n) { m_adding.append(n); }
    ~UnderWay() { release(); }
    UnderWay(const UnderWay &) = delete;
    UnderWay &operator=(const UnderWay &) = delete;

    void release()
    {
        if (std::exchange(m_listed, false))
            m_adding.removeOne(m_n);
    }

private:
    QStringList &m_adding;
    const QString m_n;
    bool m_listed = true;
};
} // namespace

ItemAdder::ItemAdder(AppState &state, ItemList &items, ItemOrder &order, HttpExchange &exchange,
                     ItemPageFetcher &pages, SignIn &signIn, ItemNumberBox &numberBox, Questions &questions)
    : m_state(state)
    , m_items(items)
    , m_order(order)
    , m_exchange(exchange)
    , m_pages(pages)
    , m_signIn(signIn)
    , m_numberBox(numberBox)
    , m_questions(questions)
{
}

QString ItemAdder::handedOverNumber(const QString &IEText)
{
    static const QString marker = QStringLiteral("Item Number:");
    const qsizetype at = IEText.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    QString number;
    for (qsizetype i = at + marker.size(); i < IEText.size(); ++i) {
        const QChar c = IEText[i];
        if (isAsciiDigit(c))
            number += c;
        else if (c != QLatin1Char(' '))
            break;
    }
    return number;
}

QString ItemAdder::titleNumber(const QString &IEText)
{
    const QString title = Get_Page_Title(IEText);
    const qsizetype paren = title.indexOf(QLatin1Char('('));
    if (paren < 0)
        return {};
    // Digits from the parenthesis on are gathered across runs; the number is complete when a run of
    // them ends (or the title does) with 8 or more gathered.
    QString number;
    bool inRun = false;
    for (qsizetype i = paren; i < title.size(); ++i) {
        if (isAsciiDigit(title[i])) {
            number += title[i];
            inRun = true;
        } else {
            if (inRun && number.size() >= 8)
                return number;
            inRun = false;
        }
    }
    return inRun && number.size() >= 8 ? number : QString();
}

void ItemAdder::balloon(const QString &text, const QString &title, int icon)
{
    m_state.notices.showBalloon(text, title, icon);
}

void ItemAdder::alertSound()
{
    m_state.playEventSound(QStringLiteral("Alert"));
}

bool ItemAdder::addItemDumps() const
{
    return m_state.DebugMode && Keys::Debug::AddItemPage.get(m_state.settings);
}

ItemAdder::Outcome ItemAdder::failEnd()
{
    alertSound();
    return Outcome::Failed;
}

void ItemAdder::duplicate(const QString &n)
{
    m_state.status(DuplicateText);
    balloon(DuplicateText, QStringLiteral("Duplicate Item - ") + n, ErrorIcon);
}

void ItemAdder::listFull(const QString &n)
{
    m_state.status(QStringLiteral("Add Item Error # %1 - Parsing Error On Item %2").arg(OverflowError).arg(n));
    m_state.log(QStringLiteral("Parsing Error On Item ") + n);
    alertSound();
}

QCoro::Task<ItemAdder::Outcome> ItemAdder::Add_Auction_Item(QString ItemNumBox)
{
    if (m_state.UserID.isEmpty()) {
        m_state.status(NoUserText);
        co_return Outcome::NotRun;
    }
    const QString n = ItemNumBox.trimmed();
    if (!isItemNumber(n)) {
        m_state.status(InvalidNumberText);
        balloon(InvalidNumberText, BalloonTitle, ErrorIcon);
        co_return failEnd();
    }
    if (m_items.indexOf(n) > 0) {
        duplicate(n);
        co_return failEnd();
    }
    if (m_state.AddingItems) {
        m_state.status(QStringLiteral("Downloading Group Item ") + n);
    } else {
        const QString text = QStringLiteral("Downloading Item ") + n;
        m_state.status(text);
        balloon(text, BalloonTitle, InfoIcon);
    }

    // The page is fetched and read for the member and category of this moment, whatever the user
    // chooses while it comes in. Downloading is given back the value it had: work that had set it
    // before (and may still be waiting) keeps its busy flag.
    UnderWay underWay(m_adding, n);
    BusyFlag downloading(m_state.Downloading);
    const QString member = m_state.UserID;
    const QString category = m_state.CurrentCategory;

    ItemPageResult page = co_await m_pages.Get_ItemPage(ItemPageFetcher::itemPageUrl(m_state, n));
    if (!page.ok()) {
        m_state.status(DownloadFailedText);
        m_state.log(QStringLiteral("Error! Item Download Failed. - ") + n);
        co_return failEnd();
    }
    if (addItemDumps())
        Save_Debug_Page(m_state, page.PageHTML, QStringLiteral("HTMLAddItem"));

    if (page.PageTitle == QLatin1String("Adult Login")) {
        if (!Keys::Options::AdultLogin.get(m_state.settings)) {
            m_state.status(AdultRequiredText);
            co_await Pause_Secs(2);
            co_return failEnd();
        }
        m_state.status(QStringLiteral("Adult SignIn...."));
        // Awaited apart from the condition: GCC 12 frees a task awaited inside one twice.
        const bool adultSignedIn = co_await m_signIn.Adult_SignIn(member);
        if (!adultSignedIn)
            co_return failEnd();
        const QString url = SiteHosts(&m_state.settings).host(SiteHosts::Item) + ItemPageFetcher::itemPagePath(n);
        const HttpResult adult = co_await m_exchange.Http_Request(url, QStringLiteral("GET"), member, HttpFlags::ReadBody);
        if (adult.PageHTML.isEmpty()) {
            m_state.status(AdultDownloadFailedText);
            m_state.log(QStringLiteral("Error! Adult Item Download Failed. - ") + n);
            co_return failEnd();
        }
        page.PageHTML = adult.PageHTML;
        const ItemPageReading adultPage = co_await readPageText(page.PageHTML);
        page.PageInnerText = adultPage.text;
    }
    if (addItemDumps())
        Save_Debug_Page(m_state, page.PageInnerText, QStringLiteral("TEXTAddItem"));

    const ReaderValues values = ReaderValues::fromState(m_state);
    const ItemPageReading reading = co_await readItemFacts(page.PageHTML, page.PageInnerText, values);
    const ParseResults &r = reading.results;
    if (reading.read == EndTimeRead::Failed) {
        m_state.status(EndTimeTitleError);
        m_state.log(EndTimeTitleError + QLatin1String(" - ") + n);
        balloon(EndTimeTitleError, QStringLiteral("Invalid Item - ") + n, ErrorIcon);
        co_return failEnd();
    }

    switch (addRecord(n, member, category, r)) {
    case EndResult::Duplicate:
        duplicate(n);
        co_return failEnd();
    case EndResult::ListFull:
        listFull(n);
        co_return Outcome::Failed;
    case EndResult::Stopped:
        co_return Outcome::Failed;
    case EndResult::Added:
        break;
    }
    downloading.release();
    underWay.release();
    finishAdd(n);
    co_await keepPageCopy(n, std::move(page.PageHTML));
    co_return Outcome::Added;
}

QCoro::Task<ItemAdder::Outcome> ItemAdder::Add_Auction_Item_Direct(QString IEText, QString PageURL)
{
    if (m_state.UserID.isEmpty()) {
        m_state.status(NoUserText);
        balloon(NoUserText, BalloonTitle, ErrorIcon);
        co_return Outcome::NotRun;
    }
    if (addItemDumps())
        Save_Debug_Page(m_state, IEText, QStringLiteral("TEXTAddItemDirect"));

    // "Item Number:" with no digit after it names no item: the title is tried instead.
    QString n = handedOverNumber(IEText);
    if (!n.isEmpty()) {
        if (!isItemNumber(n))
            co_return co_await Add_Auction_Item(n);
        m_numberBox.setItemNumBox(n);
        if (m_items.indexOf(n) > 0) {
            duplicate(n);
            co_return failEnd();
        }
        // Any page can be made to read like an item page, the item host's own sign-in and search pages
        // too: only that item's page on the site's item hosts says what the item is. Any other is added
        // by its number, from the site's page.
        if (SiteTable::isItemPageAddress(PageURL, n, &m_state.settings)) {
            // Read for the member and category of this moment, whatever the user chooses meanwhile.
            UnderWay underWay(m_adding, n);
            const QString member = m_state.UserID;
            const QString category = m_state.CurrentCategory;
            const ReaderValues values = ReaderValues::fromState(m_state);
            const ItemPageReading reading = co_await readItemFacts(IEText, IEText, values);
            if (reading.read == EndTimeRead::Read) {
                switch (addRecord(n, member, category, reading.results)) {
                case EndResult::Duplicate:
                    duplicate(n);
                    co_return failEnd();
                case EndResult::ListFull:
                    listFull(n);
                    co_return Outcome::Failed;
                case EndResult::Stopped:
                    co_return Outcome::Failed;
                case EndResult::Added:
                    underWay.release();
                    finishAdd(n);
                    co_await keepPageCopy(n, std::move(IEText));
                    co_return Outcome::Added;
                }
            }
        }
        co_return co_await Add_Auction_Item(n);
    }

    n = titleNumber(IEText);
    if (n.isEmpty()) {
        m_state.status(NotValidPageText);
        balloon(NotValidPageText, BalloonTitle, ErrorIcon);
        co_return Outcome::Failed;
    }
    if (isItemNumber(n))
        m_numberBox.setItemNumBox(n);
    co_return co_await Add_Auction_Item(n);
}

ItemAdder::EndResult ItemAdder::addRecord(const QString &n, const QString &member, const QString &category,
                                          const ParseResults &r)
{
    AuctionItem rec;
    rec.ItemNumber = n;
    copyReadings(m_state, r, ItemReadings::Added, rec);
    rec.Category = category;
    rec.ItemUserID = member;
    rec.MyBid.clear();
    rec.IntelliBidFlag = 0;
    rec.BidSecs = 0;
    rec.NotifyFlags = QStringLiteral("0");
    rec.BidQty = QStringLiteral("1");
    rec.AutoDialFlag = 0;
    rec.AlarmWord.clear();
    rec.ChangeFlags = QStringLiteral("0");

    // The end said it was not added; the page came in too late.
    if (m_stopped)
        return EndResult::Stopped;
    // The list may have changed while the page came in.
    if (m_items.indexOf(n) > 0)
        return EndResult::Duplicate;
    if (!m_items.append(rec))
        return EndResult::ListFull;

    // From here on the item is in the list; what follows can fail without undoing it, and the list is
    // sorted and saved whatever happens to the history or the saved page.
    if (!ItemHistory::append(m_state, ItemHistory::Added, n, rec.Title))
        m_state.log(QStringLiteral("Error! Item History Not Written - ") + n);

    const QString added = QStringLiteral("Auction Item \"%1\" Added").arg(n);
    m_state.status(added);
    balloon(added, BalloonTitle, InfoIcon);
    m_state.playEventSound(QStringLiteral("DLComplete"));

    m_order.Sort_Auction_Items();
    m_items.Save_Auction_Items(true);
    return EndResult::Added;
}

QString ItemAdder::pageNotSavedLine(const QString &n)
{
    return QStringLiteral("Error! Item Page Not Saved - ") + n;
}

struct ItemAdder::PageCopy
{
    QString number;
    std::shared_ptr<CommitGate> gate;
    // What the gate said as the end stopped the copies.
    std::optional<CommitGate::Outcome> stopped;
    bool named = false;
};

QCoro::Task<> ItemAdder::keepPageCopy(QString n, QString page)
{
    auto copy = std::make_shared<PageCopy>(PageCopy{n, std::make_shared<CommitGate>(m_beforePageReplace), {}, false});
    m_pageCopies.push_back(copy);
    const auto done = qScopeGuard([this, copy] { std::erase(m_pageCopies, copy); });
    const bool saved = co_await saveItemPage(m_state, n, std::move(page), copy->gate);
    // One the end has named has had its line.
    if (!saved && !copy->named)
        m_state.log(pageNotSavedLine(n));
}

QStringList ItemAdder::pageCopies() const
{
    QStringList numbers;
    for (const auto &copy : m_pageCopies) {
        if (!numbers.contains(copy->number))
            numbers.append(copy->number);
    }
    return numbers;
}

void ItemAdder::stopPageCopies()
{
    for (const auto &copy : m_pageCopies) {
        if (!copy->stopped)
            copy->stopped = copy->gate->shut();
    }
}

bool ItemAdder::pageCopyLanding() const
{
    return std::any_of(m_pageCopies.cbegin(), m_pageCopies.cend(), [](const auto &copy) {
        return !copy->named && copy->stopped == CommitGate::Outcome::Landing;
    });
}

QStringList ItemAdder::namePageCopies()
{
    stopPageCopies();
    QStringList numbers;
    for (const auto &copy : m_pageCopies) {
        if (copy->named)
            continue;
        // Landed already, its own wait not yet over: saved. One stopped as it landed asks the gate again.
        const CommitGate::Outcome now = copy->gate->shut();
        if (now == CommitGate::Outcome::Landed)
            continue;
        copy->named = true;
        if (!numbers.contains(copy->number))
            numbers.append(copy->number);
    }
    return numbers;
}

void ItemAdder::finishAdd(const QString &n)
{
    m_items.notifyChanged();
    m_state.BalloonSecs = 3;
    if (!m_state.AddingItems && Keys::Options::AutoComment.get(m_state.settings))
        m_questions.addComment(n);
}
