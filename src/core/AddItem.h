#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CommitGate;
class HttpExchange;
class ItemList;
class ItemOrder;
class ItemNumberBox;
class ItemPageFetcher;
class Questions;
class SignIn;
struct AppState;
struct ParseResults;

// Adding an item to the list: by its number (the page is fetched and read), or from the page text the
// browser extension hands over (read without a download when it holds the number, end time and title).
//
// Both end the same way: the record is filled completely and appended, the history gets its line, the
// user is told (status line, balloon, sound), the list is sorted by end time and saved with its backup
// copy, and the page is kept in "Saved Items/<number>.html"; then the grid is redrawn and, for a single
// add with Options\AutoComment on, the comment window opens. No error leaves a half-added item: the
// list is changed only by appending a complete record, and once appended it is always sorted and saved.
//
// Item numbers are decimal digits only. An item number is checked again against the list after the
// page has come in (the list may have changed during the waits), so the same number is never listed
// twice.
class ItemAdder
{
public:
    // order sorts the list after each add; numberBox shows the number a hand-over names; questions
    // opens the comment window after a single add.
    ItemAdder(AppState &state, ItemList &items, ItemOrder &order, HttpExchange &exchange, ItemPageFetcher &pages,
              SignIn &signIn, ItemNumberBox &numberBox, Questions &questions);

    // How an add ended.
    enum class Outcome {
        NotRun, // no member is chosen: nothing was tried
        Added,  // the item is in the list
        Failed, // refused or failed, after its own message
    };

    // Adds the item whose number is the text of the item-number box (blanks around it are ignored).
    // Sets Downloading while it fetches and reads the page (given back its earlier value at the end).
    QCoro::Task<Outcome> Add_Auction_Item(QString ItemNumBox);

    // Adds the item of a browser hand-over ("QLAUCDOC", mode, "<title>...</title>", page text). The text
    // itself is read (no download) only when PageURL, the address the browser read it from, is that
    // item's page on one of the site table's item hosts (SiteTable::isItemPageAddress, for the number the
    // text names by "Item Number:") and the text holds its end time and title. Otherwise, and for a text without an address (from the clipboard), the item
    // is added by download, with the number found after "Item Number:" or in the page title. Touches
    // Downloading only on the download road.
    QCoro::Task<Outcome> Add_Auction_Item_Direct(QString IEText, QString PageURL);

    // The numbers of the adds under way (from the moment the number was found addable until the item is
    // listed and saved, or the add has failed), in the order they began.
    const QStringList &adding() const { return m_adding; }
    // The numbers of the items added whose page copy is still being written (the add's last step).
    QStringList pageCopies() const;
    // The run's end: no page copy under way replaces the older file any more, unless it is doing so now.
    void stopPageCopies();
    // A copy was replacing its file as the copies were stopped and has not yet landed or failed.
    bool pageCopyLanding() const;
    // The run's end names the copies still under way as not saved: those kept out, which are never
    // written and say nothing more of themselves, and any still landing (named so, as the end can wait no
    // longer). Their numbers, each once.
    QStringList namePageCopies();
    // For tests: runs on the writing thread as a page copy replaces its file (a disk slow at the last step).
    void setBeforePageReplace(std::function<void()> beforeReplace) { m_beforePageReplace = std::move(beforeReplace); }
    // The run's end has named the adds under way as not added: none of them, and no later one, lists its
    // item any more, whatever its page brings. Each ends as failed, with no word of its own.
    void stopAdding() { m_stopped = true; }

    // Status, balloon and log texts.
    static const QString NoUserText;
    static const QString InvalidNumberText;
    static const QString DuplicateText;
    static const QString DownloadFailedText;
    static const QString AdultRequiredText;
    static const QString AdultDownloadFailedText;
    static const QString NotValidPageText;
    static const QString BalloonTitle; // "Quillon II"
    // The log's line for an added item whose page copy was not written.
    static QString pageNotSavedLine(const QString &n);

    // The number after "Item Number:" in a hand-over (digits, blanks between them skipped); "" when
    // the text names none.
    static QString handedOverNumber(const QString &IEText);
    // The number taken from the page title of a hand-over (digits from the first "(" until a run of
    // them brings it to 8 or more); "" when there is none.
    static QString titleNumber(const QString &IEText);

private:
    enum class EndResult { Added, Duplicate, ListFull, Stopped };

    // The common success end: record, history, status, sound, sort and save.
    EndResult addRecord(const QString &n, const QString &member, const QString &category, const ParseResults &r);
    // After a successful add: grid, balloon time, comment window.
    void finishAdd(const QString &n);
    // The add's last step, once the item shows: the page's copy, written aside (a long page's write
    // takes a while, and the item is in the grid and the saved list before it).
    QCoro::Task<> keepPageCopy(QString n, QString page);
    void duplicate(const QString &n);
    void listFull(const QString &n);
    Outcome failEnd();
    void balloon(const QString &text, const QString &title, int icon);
    void alertSound();
    bool addItemDumps() const;

    AppState &m_state;
    ItemList &m_items;
    ItemOrder &m_order;
    HttpExchange &m_exchange;
    ItemPageFetcher &m_pages;
    SignIn &m_signIn;
    ItemNumberBox &m_numberBox;
    Questions &m_questions;
    QStringList m_adding;
    struct PageCopy;
    std::vector<std::shared_ptr<PageCopy>> m_pageCopies;
    std::function<void()> m_beforePageReplace;
    bool m_stopped = false;
};
