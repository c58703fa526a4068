/*
 * Runs a group add as a coroutine. The ticked values are reduced to item numbers; each number is
 * then put in the number box and handed to the adder in turn, with tray balloons for progress.
 * AddingItems is set at the start and cleared on the normal and empty ends. After each wait, the
 * loop checks both AddingItems and whether the object still lives.
 */
#include "shell/GroupAdd.h"

#include "common/AppState.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "core/AddItem.h"

#include <QPointer>

const QString GroupAdd::RetrievingText = QStringLiteral("Group Add - Retrieving Items....");
const QString GroupAdd::NoneText = QStringLiteral("No Items Selected!");

namespace {
constexpr int InformationIcon = 1;
}

GroupAdd::GroupAdd(AppState &state, ItemNumberBox &numberBox, ItemAdder &adder)
    : m_state(state), m_numberBox(numberBox), m_adder(adder)
{
}

QStringList GroupAdd::itemNumbers(const QStringList &checkedValues)
{
    QStringList out;
    for (const QString &v : checkedValues) {
        QString digits;
        // Keeps the first run of ASCII digits: the first non-digit after some digits stops the
        // scan. For example, "item123-456" gives "123".
        for (const QChar c : v) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digits.append(c);
            else if (!digits.isEmpty())
                break;
        }
        if (!digits.isEmpty())
            out.append(digits);
    }
    return out;
}

QCoro::Task<int> GroupAdd::AddItemGroup(QStringList checkedValues)
{
    m_state.AddingItems = true;
    m_state.status(RetrievingText);
    const QStringList numbers = itemNumbers(checkedValues);
    // With no numbers, the run ends at once, returns 0 and leaves AddingItems cleared.
    if (numbers.isEmpty()) {
        m_state.notices.showBalloon(NoneText, QStringLiteral("Group Add"), InformationIcon);
        m_state.status(NoneText);
        m_state.AddingItems = false;
        co_return 0;
    }
    const int n = int(numbers.size());
    // The QPointer turns null when this object is destroyed. That lets the coroutine tell, after
    // each co_await, whether it may still touch members.
    const QPointer<GroupAdd> self(this);
    for (int i = 1; i <= n; ++i) {
        // The event loop runs here, so a right click on the tray icon can end the run.
        co_await pauseMs(1);
        // Items 1 to i-1 were already gone through, so that count is returned. For example,
        // stopping before the third item returns 2.
        if (!self)
            co_return i - 1;
        if (!m_state.AddingItems)
            co_return i - 1;
        const QString &number = numbers.at(i - 1);
        m_state.notices.showBalloon(QStringLiteral("Adding Item ") + number + QStringLiteral(", ") + QString::number(i)
                                        + QStringLiteral(" of ") + QString::number(n),
                                    QStringLiteral("Downloading Group Items"), InformationIcon);
        m_numberBox.setItemNumBox(number);
        co_await m_adder.Add_Auction_Item(number);
        // The object went away during this add, so item i counts as gone through and nothing more
        // of the object is touched.
        if (!self)
            co_return i;
    }
    m_state.AddingItems = false;
    m_state.notices.showBalloon(QString::number(n) + QStringLiteral(" Items Added"),
                                QStringLiteral("Group Add Completed"), InformationIcon);
    co_return n;
}
