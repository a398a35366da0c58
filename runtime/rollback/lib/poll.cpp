/*
 * Polls the registered sinks, skipping null ones, and reports remaining work.
 */
#include "runtime/rollback/lib/poll.h"

bool Poll::Pump() {
    bool busy = false;
    for (IPollSink* sink : _sinks) {
        if (sink && !sink->OnLoopPoll()) busy = true;
    }
    return busy;
}
