#pragma once

#include <QtGlobal>
#include <functional>

// The sign-in and registration limits. Failed sign-ins are counted per (name, address) pair,
// per address and per name; once a count reaches its free allowance, every further failure
// closes the key for a delay that doubles each time, up to a ceiling. A success clears the
// pair and the name. An attempt counts from the moment it is accepted for checking, so a burst
// cannot slip through while its hashes run. The state lives in the database (UserStore), so
// that every server process on it, and the next one after a restart, shares it.
namespace Throttle {

using Clock = std::function<qint64()>; // milliseconds since the epoch (shared between processes)

struct Policy {
    int pairFailures = 5;     // free failures of one name from one address; 0: no sign-in limits
    int addressFailures = 20; // free failures from one address, whatever the names
    int nameFailures = 100;   // free failures of one name, counted only ...
    int nameAddresses = 10;   // ... once they come from at least this many addresses
    int registrations = 10;   // registrations an hour per address; 0: no limit
    qint64 firstDelayMs = 60 * 1000;
    qint64 maxDelayMs = 60 * 60 * 1000;
    qint64 forgetMs = 24 * 60 * 60 * 1000; // failures older than this (and no longer closing a key) are forgotten
    qint64 staleAttemptMs = 5 * 60 * 1000; // an attempt still "in flight" after this died with its process
    qint64 registrationWindowMs = 60 * 60 * 1000;

    // The policy for `failures` free failed sign-ins a minute per pair, as the option sets it.
    static Policy forFailures(int failures, int registrationsPerHour);
};

enum class Verdict {
    Allowed,   // go ahead (the attempt now counts as in flight)
    Wait,      // only attempts still in flight stand in the way: ask again once they end
    Throttled, // refused unchecked
};

// How an attempt in flight ended. Abandoned: it was never checked (the database failed), so it
// counts neither way.
enum class Outcome { Succeeded, Failed, Abandoned };

// The delay that the `excess`-th failure beyond the free allowance (1 for the first) closes a key for.
inline qint64 delayFor(const Policy &policy, qint64 excess) {
    qint64 delay = policy.firstDelayMs;
    for (qint64 i = 1; i < excess && delay < policy.maxDelayMs; ++i)
        delay *= 2;
    return qMin(delay, policy.maxDelayMs);
}

} // namespace Throttle
