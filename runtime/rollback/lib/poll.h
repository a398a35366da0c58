#pragma once
// The poll loop of the networked back ends: sinks registered in order and
// pumped once per DoPoll.

#include <vector>

class IPollSink {
public:
    virtual ~IPollSink() = default;
    // False when the sink has more to do.
    virtual bool OnLoopPoll() = 0;
};

class Poll {
public:
    void RegisterLoop(IPollSink* sink) { _sinks.push_back(sink); }
    // Polls every sink in registration order; true when one returned false.
    bool Pump();

private:
    std::vector<IPollSink*> _sinks;
};
