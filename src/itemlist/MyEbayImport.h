#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

class Categories;
class HttpExchange;
class ItemAdder;
class ItemList;
class Questions;
class SignIn;
struct AppState;

// "Add My eBay Items": the items of one of the member's My eBay lists (bidding, selling, sold,
// watching) that are not yet watched, added one after another into the current category once the
// user agrees. The list is read page by page (following its "Next" link); a sign-in page met on the
// way (a lapsed session) is answered by one more sign-in and the page fetched again. UpdatingItems
// is set for the whole run, so the refresh button's cancel (CancelDownload) reaches it: it stops the
// page fetch at once and the adds before the next item, keeping the items already added. While the
// items are added, AddingItems is set, and a right click on the tray icon that clears it stops the
// adds the same way.
//
// A run that waits goes on only while this object lives: after each wait it looks first.
class MyEbayImport : public QObject
{
    Q_OBJECT
public:
    MyEbayImport(AppState &state, ItemList &items, HttpExchange &http, SignIn &signIn, ItemAdder &adder,
                 Categories &categories, Questions &questions);

    struct List
    {
        QString name;   // "I'm Watching"
        QString marker; // "MEWA:IT"
        QString page;   // "MyeBayWatching"
    };
    static const List Lists[4];

    // The run for list Index (0 bidding, 1 selling, 2 sold, 3 watching); the number of items added.
    QCoro::Task<int> MnuSubAMEI_Click(int Index);

    // The item numbers of a page: for each list marker the digits after the last "Item=" before it
    // (a line break right after "Item=" skipped), in page order, duplicates kept.
    static QStringList collectNumbers(const QString &html, const QString &marker);
    static QString GetSoldPeriod(const QString &PgTxt);
    static QString GetSoldAmt(const QString &PgTxt);

    static const QString CancelledText; // "Add My eBay Items Cancelled...."
    static const QString CompletedText; // "Add My eBay Items Completed...."

private:
    QCoro::Task<QString> fetchPage(QString url, bool &signInFailed);
    void endRun();

    AppState &m_state;
    ItemList &m_items;
    HttpExchange &m_http;
    SignIn &m_signIn;
    ItemAdder &m_adder;
    Categories &m_categories;
    Questions &m_questions;
};
