// A termination signal noted for as long as it lives, as the handler
// notes one: long native loops that look at the flag stop at their next
// look, whatever they were doing. The quit request a stop leaves behind
// goes with it, so the next test runs as usual.
#pragma once

#include <csignal>

#include "core/runtime/termination.h"
#include "core/vm/quit_request.h"

namespace vctest {

class NotedTermination {
public:
    NotedTermination() { vcTerminationSignal = SIGTERM; }
    ~NotedTermination() {
        vcTerminationSignal = 0;
        SetQuitRequested(0);
    }
    NotedTermination(const NotedTermination&) = delete;
    NotedTermination& operator=(const NotedTermination&) = delete;
};

}  // namespace vctest
