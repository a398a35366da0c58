#pragma once
// Captures the asynchronous events that the delivery step raises: each event
// keeps its subtype and a copy of its result map (and of the response-header
// map it names, read while the event runs).
#include <map>
#include <string>
#include <vector>

#include "runtime/async/async_map.h"
#include "runtime/async/async_request.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

namespace asynctest {

struct MapCopy {
    std::map<std::string, std::string> strings;
    std::map<std::string, double> reals;
    std::vector<std::string> order;  // keys in iteration order

    bool Has(const std::string& key) const { return strings.count(key) || reals.count(key); }
    double Real(const std::string& key) const {
        auto it = reals.find(key);
        return it == reals.end() ? -12345 : it->second;
    }
    std::string Text(const std::string& key) const {
        auto it = strings.find(key);
        return it == strings.end() ? "(none)" : it->second;
    }
};

inline MapCopy CopyMap(int map) {
    MapCopy copy;
    AsyncMap_ForEach(
        map,
        [](void* context, const RValue& key, const RValue& value) {
            auto* c = static_cast<MapCopy*>(context);
            std::string k = RValueText(&key) ? RValueText(&key) : "?";
            c->order.push_back(k);
            if (KindOf(&value) == VALUE_STRING)
                c->strings[k] = RValueText(&value);
            else
                c->reals[k] = REAL_RValue_Ex(&value);
        },
        &copy);
    return copy;
}

struct Event {
    int subtype = 0;
    int map = -1;
    MapCopy values;
    bool headersExisted = false;
    MapCopy headers;
};

// The events raised since the recorder was made (one recorder at a time).
class EventRecorder {
public:
    EventRecorder() {
        s_current = this;
        g_pAsyncEventHook = [](int subtype, int map) {
            Event e;
            e.subtype = subtype;
            e.map = map;
            e.values = CopyMap(map);
            if (e.values.reals.count("response_headers")) {
                int h = int(e.values.reals["response_headers"]);
                e.headersExisted = AsyncMap_Exists(h);
                e.headers = CopyMap(h);
            }
            s_current->events.push_back(e);
            if (s_current->onEvent) s_current->onEvent(subtype, map);
        };
    }
    ~EventRecorder() {
        g_pAsyncEventHook = nullptr;
        s_current = nullptr;
    }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    std::vector<Event> events;
    void (*onEvent)(int subtype, int map) = nullptr;

private:
    static inline EventRecorder* s_current = nullptr;
};

// Delivers until nothing is left on the list (records in progress aside).
inline void DeliverAll() { ProcessAsyncRequests(); }

// Records still on the list.
inline int ListLength() {
    HTTP_AutoMutex lock;
    int n = 0;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) ++n;
    return n;
}

}  // namespace asynctest
