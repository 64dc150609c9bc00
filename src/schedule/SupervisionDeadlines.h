// The supervision loop's two fixed periods: the status poll every 30 s and the online-list
// sign-on renewal every 8 hours.
#pragma once

#include <algorithm>

#include "common/Clock.h"

namespace corvane {

inline constexpr Duration kPollPeriod{30.0};
inline constexpr Duration kSignOnPeriod{28800.0};

// A deadline has passed only when it lies strictly before now.
inline bool hasPassed(TimePoint deadline, TimePoint now) {
    return deadline < now;
}

// The loop ticks once a second, counted from `base`, the end of its last step, and leaves
// out the ticks at which nothing can be due. The number of its next tick: the first after
// `now` at which `due` has passed, and never more than `longest`.
int nextTick(TimePoint base, TimePoint now, TimePoint due, int longest);

class SupervisionDeadlines {
  public:
    explicit SupervisionDeadlines(TimePoint start);

    bool pollDue(TimePoint now) const;
    // Counted from the end of the poll step, so a slow poll never runs twice in a row.
    void pollDone(TimePoint now);

    bool signOnDue(TimePoint now) const;
    // Renewed whether or not a sign-on was actually made.
    void signOnDone(TimePoint now);

    // The earlier of the two deadlines.
    TimePoint nextDue() const { return std::min(pollDeadline_, signOnDeadline_); }

  private:
    TimePoint pollDeadline_;
    TimePoint signOnDeadline_;
};

}  // namespace corvane
