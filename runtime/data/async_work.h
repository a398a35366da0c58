#pragma once
// The narrow face of the asynchronous request list that the buffer save/load
// requests and the zip jobs use: work that finishes after the call that
// started it and is reported to scripts as an asynchronous event whose result
// map holds a few numbers ("id", "status", ...).
//
// Stand-in seam until the request list with its records and result maps
// exists: async_work_standin.cpp keeps its own list and hands results to
// whoever delivers them. Its replacement links each work as a request record
// (update step = Update, process step = Finish building the map from the
// fields) and takes ids from the same counter as every other request.
//
// Rules:
//  A1. Ids rise across every request, from 0, never reused.
//  A2. Update and Finish run on the main thread during delivery; Start and
//      Post may be called from any thread (job workers).
//  A3. The list owns a started work: it is deleted after its Finish.
#include <cstdint>

// The numbers of one asynchronous result (keys are constant texts).
struct SAsyncResult {
    static constexpr int kMaxFields = 6;
    int subtype = 0;  // event subtype; below 60 no event is raised
    int count = 0;
    const char* keys[kMaxFields] = {};
    double values[kMaxFields] = {};

    void Add(const char* key, double value)
    {
        if (count < kMaxFields) {
            keys[count] = key;
            values[count] = value;
            ++count;
        }
    }
    // The value of a key, or `fallback`.
    double Get(const char* key, double fallback = -1) const;
};

class IAsyncWork {
public:
    virtual ~IAsyncWork() = default;
    // At every visit of the list until it returns true: does the work that is
    // due; true once the result can be built.
    virtual bool Update() = 0;
    // Once, after Update returned true: the subtype and the fields.
    virtual void Finish(SAsyncResult& result) = 0;

    int m_requestId = -1;  // set by AsyncWork_Start before the work is linked
};

// Links the work at the head of the list; returns its id (A1, A3).
int AsyncWork_Start(IAsyncWork* work);
// A request that is complete at once with this result (its "id" is not
// added), linked at the end of the list. Returns its id.
int AsyncWork_Post(const SAsyncResult& result);

// ---- delivery (the frame's asynchronous step; tests call it directly) --------------

// Receives each finished result: raise the event, then forget the result.
using AsyncResultSink = void (*)(const SAsyncResult& result, void* context);
// One pass over the list: updates every work, delivers every finished one to
// the sink (newest first, restarting at the head after each delivery, as the
// request list does) and frees it. Returns the number delivered.
int AsyncWork_Deliver(AsyncResultSink sink, void* context);
// Requests still on the list.
int AsyncWork_Pending();
// Frees every request without delivering it (shutdown, tests).
void AsyncWork_Reset();
