#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

class ItemAdder;
class ItemNumberBox;
struct AppState;

// Adds many items at once: the numbers of the boxes the user ticked on a listing page in the program's
// browser window, one after another into the current category, each by the ordinary add (which
// refuses a listed number and reports its own failures). Progress goes to tray balloons; a right
// click on the tray icon clears AddingItems, which ends the run before its next item, keeping the
// items already added. A run goes on only while this object lives: after each wait it looks first.
class GroupAdd : public QObject
{
    Q_OBJECT
public:
    GroupAdd(AppState &state, ItemNumberBox &numberBox, ItemAdder &adder);

    // The item numbers of ticked boxes' values: the first run of digits in each value (a value without
    // a digit is skipped), in order, duplicates kept.
    static QStringList itemNumbers(const QStringList &checkedValues);

    // The run over the ticked boxes' values. Returns the number of items it went through.
    QCoro::Task<int> AddItemGroup(QStringList checkedValues);

    static const QString RetrievingText; // "Group Add - Retrieving Items...."
    static const QString NoneText;       // "No Items Selected!"

private:
    AppState &m_state;
    ItemNumberBox &m_numberBox;
    ItemAdder &m_adder;
};
