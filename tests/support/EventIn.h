// The event a decoded message carries, when it is one of that kind. Test threads.
#pragma once

#include <optional>
#include <variant>

#include "control/ControlProtocol.h"

namespace corvane::test {

template <class Event>
std::optional<Event> eventIn(const ControlMessage& message) {
    if (const auto* event = std::get_if<Event>(&message.event)) return *event;
    return std::nullopt;
}

}  // namespace corvane::test
