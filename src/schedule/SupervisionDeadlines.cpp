#include "schedule/SupervisionDeadlines.h"

#include <cmath>

namespace corvane {

namespace {

// The first whole tick after base at which t has passed, at most longest.
int firstTickPast(TimePoint base, TimePoint t, int longest) {
    const double ahead = (t - base).count();
    if (!(ahead < longest)) return longest;  // far off, or not a number
    int tick = ahead < 0 ? 1 : static_cast<int>(std::floor(ahead)) + 1;
    // The step compares with base + tick as the loop computes it; rounding must agree.
    while (tick > 1 && hasPassed(t, base + Duration(tick - 1))) --tick;
    while (tick < longest && !hasPassed(t, base + Duration(tick))) ++tick;
    return tick;
}

}  // namespace

int nextTick(TimePoint base, TimePoint now, TimePoint due, int longest) {
    return std::max(firstTickPast(base, now, longest), firstTickPast(base, due, longest));
}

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
