/*
 * Keeps two independent deadlines, each one full period after the start or after its last done
 * call. Asking changes nothing, so a passed deadline stays due until its done call.
 */
#include "server/SupervisionDeadlines.h"

namespace corvane {

SupervisionDeadlines::SupervisionDeadlines(TimePoint start)
    : pollDeadline_(start + kPollPeriod), signOnDeadline_(start + kSignOnPeriod) {}

bool SupervisionDeadlines::pollDue(TimePoint now) const {
    return hasPassed(pollDeadline_, now);
}

void SupervisionDeadlines::pollDone(TimePoint now) {
    pollDeadline_ = now + kPollPeriod;
}

bool SupervisionDeadlines::signOnDue(TimePoint now) const {
    return hasPassed(signOnDeadline_, now);
}

void SupervisionDeadlines::signOnDone(TimePoint now) {
    signOnDeadline_ = now + kSignOnPeriod;
}

}  // namespace corvane
