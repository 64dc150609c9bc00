// The supervision loop's two fixed periods: the status poll every 30 s and the online-list
// sign-on renewal every 8 hours.
#pragma once

#include "common/Clock.h"

namespace corvane {

inline constexpr Duration kPollPeriod{30.0};
inline constexpr Duration kSignOnPeriod{28800.0};

// A deadline has passed only when it lies strictly before now.
inline bool hasPassed(TimePoint deadline, TimePoint now) {
    return deadline < now;
}

class SupervisionDeadlines {
  public:
    explicit SupervisionDeadlines(TimePoint start);

    bool pollDue(TimePoint now) const;
    // Counted from the end of the poll step, so a slow poll never runs twice in a row.
    void pollDone(TimePoint now);

    bool signOnDue(TimePoint now) const;
    // Renewed whether or not a sign-on was actually made.
    void signOnDone(TimePoint now);

  private:
    TimePoint pollDeadline_;
    TimePoint signOnDeadline_;
};

}  // namespace corvane
