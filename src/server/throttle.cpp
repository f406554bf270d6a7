#include "throttle.h"

namespace Throttle {

Policy Policy::forFailures(int failures, int registrationsPerHour) {
    Policy policy;
    policy.pairFailures = failures;
    // One address may be many people behind one router: its own typos must not close it.
    policy.addressFailures = failures * 4;
    // An attacker on one address never reaches this: it needs many addresses, and even then
    // it only slows the owner down.
    policy.nameFailures = failures * 20;
    policy.registrations = registrationsPerHour;
    return policy;
}

} // namespace Throttle
