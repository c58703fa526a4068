#pragma once
#include <QCoro/QCoroTask>

#include <functional>

// Waits are coroutines: the caller is suspended and resumed from the main loop, so timers fire, windows
// repaint and every other step keeps running meanwhile; a wait that stalls holds up only its own step.
// Deadlines are on the monotonic clock.
//
// The compiler we build with (GCC 12) destroys the captures of a lambda written inside a co_await
// expression twice: name the lambda first, then co_await the call that takes it.

// Resumes once the condition is true (true) or the time ran out first (false). The condition is looked
// at every 20 ms at the latest. A negative timeout waits for the condition alone.
QCoro::Task<bool> waitUntil(int timeoutMs, std::function<bool()> condition);

// Resumes after a number of milliseconds (none for 0 or less).
QCoro::Task<> pauseMs(int ms);

// Resumes after a number of seconds (none for 0 or less).
QCoro::Task<> Pause_Secs(int secs);

// Resumes on a later turn of the main loop, once what is due there has run (timers, arrivals on
// sockets, windows): a long piece of work awaits it every so often, so that it never holds the main
// thread for long however much there is to do.
QCoro::Task<> nextTurn();
