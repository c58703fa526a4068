#pragma once
// The program home every test starts from, in named starting states:
//  - Profile: an empty profile, a throwaway home folder with its settings store, the program clock,
//    an open operation log and a window port that records what it is asked (RecordingPort);
//  - SiteProfile (SiteProfile.h): the same on the simulated site, with member "bob" known to the site
//    and to the settings;
//  - WithItems<...> (WithItems.h): either of them with an item list of N items.
// A test's own fixture derives from one and adds the parts it tests as members, so they go before the
// profile when it ends.

// By its own name, not "support/...": the benchmarks include this header by its path.
#include "OpLogLines.h"
#include "RecordingPort.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"

#include <QTemporaryDir>

#include <utility>

// ClockType: Clock (the system's time) or ManualClock (the test sets it). Port: the window port the
// parts report to (RecordingPort<WindowPort>, or one widened for the grid).
template<class ClockType = Clock, class Port = RecordingPort<>>
struct Profile
{
    QTemporaryDir dir;
    Paths paths = Paths::forHome(dir.path());
    IniFile settings{paths.settingsFile};
    ClockType clock;
    OpLog opLog{&clock};
    Port port;
    AppState state{paths, settings, clock, opLog, port};

    // clockArgs: the clock's start (a ManualClock's milliseconds since the epoch).
    template<class... ClockArgs>
    explicit Profile(ClockArgs &&...clockArgs)
        : clock(std::forward<ClockArgs>(clockArgs)...)
    {
        paths.ensure();
        opLog.open(paths.data(QStringLiteral("OperationLog.txt")));
    }

    // The texts of the operation log's lines, without their time stamps.
    QStringList opLogLines() const { return ::opLogLines(opLog.path()); }
};
