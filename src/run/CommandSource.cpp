/*
 * Forms a log line's mark from the kind of its source; detail counts only for control and
 * supervision, each with a fixed mark for when it is empty.
 */
#include "run/CommandSource.h"

namespace corvane {

std::string CommandSource::logMark() const {
    switch (kind) {
        case Kind::window:
        case Kind::terminal:
            return {};
        case Kind::control:
            return detail.empty() ? "[ctl]" : "[ctl " + detail + "]";
        case Kind::schedule:
            return "[schedule]";
        case Kind::crashRestart:
            return "[crash restart]";
        case Kind::supervision:
            return detail.empty() ? "[corvane]" : "[" + detail + "]";
    }
    return {};
}

}  // namespace corvane
