// A termination signal noted for as long as it lives, as the handler
// notes one: long native loops that look at the flag stop at their next
// look, whatever they were doing.
#pragma once

#include <csignal>

#include "core/runtime/termination.h"

namespace vctest {

class NotedTermination {
public:
    NotedTermination() { vcTerminationSignal = SIGTERM; }
    ~NotedTermination() { vcTerminationSignal = 0; }
    NotedTermination(const NotedTermination&) = delete;
    NotedTermination& operator=(const NotedTermination&) = delete;
};

}  // namespace vctest
