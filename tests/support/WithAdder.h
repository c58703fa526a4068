#pragma once
// A profile on the simulated site with an item list (WithItems<SiteProfile<...>>) and the parts that
// add an item from its page: remaining times, the list's order, the page fetcher, the sign-in and the
// adder itself, all reporting to the profile's recording port.

#include "core/AddItem.h"
#include "core/ItemOrder.h"
#include "core/ItemPage.h"
#include "core/RemainingTime.h"
#include "net/SignIn.h"

template<class P>
struct WithAdder : P
{
    using P::exchange;
    using P::items;
    using P::port;
    using P::state;

    RemainingTime remaining{state, items};
    ItemOrder order{state, items, remaining};
    ItemPageFetcher pages{state, exchange};
    SignIn signIn{state, exchange, port};
    ItemAdder adder{state, items, order, exchange, pages, signIn, port, port};
};
