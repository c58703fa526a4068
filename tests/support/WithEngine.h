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
#include "engine/MailQueues.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"
#include "itemlist/Categories.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/RemainingTimeText.h"
#include "net/SignIn.h"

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
                       SnipeEngine::Parts{remaining, signIn, clockSync, pages, adder, queues, grid, gridInteraction,
                                          port, port, port}};

    template<class... Args>
    explicit WithEngine(Args &&...args)
        : P(std::forward<Args>(args)...)
    {
        // As the program does: a validated bid shows in its rows.
        QObject::connect(&engine.validation(), &BidValidation::validated, &grid, &ItemGridData::paintValidated);
    }
    // As the program does when it closes: steps still waiting on the site end while their parts exist.
    ~WithEngine()
    {
        engine.scheduler().stop();
        pages.shutdown();
        exchange.shutdown();
    }
};
