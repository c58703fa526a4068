#pragma once
// A profile on the simulated site with an item list (WithItems<SiteProfile<..., RecordingGridHost>>)
// and the program's parts over it, wired as the program wires them: the grid without widgets, its
// categories and interaction, the page fetcher, sign-in, clock setting, adding, the mail queues and
// the bidding engine (its scheduler not started). Every part reports to the profile's recording port.

#include "RecordingGridHost.h"
#include "WithItems.h"

#include "core/AddItem.h"
#include "core/ItemOrder.h"
#include "core/ItemPage.h"
#include "core/RemainingTime.h"
#include "engine/BidPlacement.h"
#include "engine/BidValidation.h"
#include "engine/ClockSync.h"
#include "engine/ItemRefresh.h"
#include "engine/MailQueues.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"
#include "itemlist/Categories.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/RemainingTimeText.h"
#include "net/SignIn.h"

#include <functional>

template<class P>
struct WithEngine : P
{
    using P::state;
    using P::items;
    using P::exchange;
    using P::port;

    RemainingTime remaining{state, items};
    RemainingTimeText times{state, items, remaining};
    ItemGridData grid{state, items, times};
    Categories categories{state, items, grid, port};
    GridInteraction gridInteraction{state, items, grid, categories, times, port};
    ItemPageFetcher pages{state, exchange};
    SignIn signIn{state, exchange, port};
    ClockSync clockSync{state, &exchange, port};
    ItemOrder order{state, items, remaining};
    ItemAdder adder{state, items, order, exchange, pages, signIn, port, port};
    MailQueues queues;
    SnipeEngine engine{state, items, exchange,
                       SnipeEngine::Parts{remaining, signIn, clockSync, pages, adder, queues, port, port, port}};

    template<class... Args>
    explicit WithEngine(Args &&...args)
        : P(std::forward<Args>(args)...)
    {
        // As the program does: a validated bid shows in its rows, a record changed in place redraws
        // its rows, and the grid follows a refresh.
        QObject::connect(&engine.validation(), &BidValidation::validated, &grid, &ItemGridData::paintValidated);
        GridInteraction *interaction = &gridInteraction;
        QObject::connect(&items, &ItemList::itemChanged, &grid,
                         std::bind_front(&GridInteraction::itemChanged, interaction));
        ItemRefresh &refresh = engine.refresh();
        QObject::connect(&refresh, &ItemRefresh::refreshStarted, &grid,
                         std::bind_front(&GridInteraction::refreshStarted, interaction));
        QObject::connect(&refresh, &ItemRefresh::itemReading, &grid,
                         std::bind_front(&GridInteraction::refreshReading, interaction));
        QObject::connect(&refresh, &ItemRefresh::itemRead, &grid,
                         std::bind_front(&GridInteraction::refreshRead, interaction));
        QObject::connect(&refresh, &ItemRefresh::refreshEnded, &grid,
                         std::bind_front(&GridInteraction::refreshEnded, interaction));
    }

    // As the program does when it closes: steps still waiting on the site end while their parts exist.
    ~WithEngine()
    {
        engine.scheduler().stop();
        pages.shutdown();
        exchange.shutdown();
    }
};
