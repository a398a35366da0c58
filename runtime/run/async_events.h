#pragma once
// The asynchronous phase of the step: queued script-method calls, then the
// finished request records, each raising its asynchronous event with its
// result map as async_load. The calls and the delivery pass hold
// "HttpMutex" (producers on other threads wait meanwhile); with no call
// queued the pass alone takes it, and only when a record is listed
// (ProcessAsyncRequests). Main thread only.
#include "runtime/script/value/value.h"

void HandleAsyncEvents();
// Raises one asynchronous "other" event on every instance that handles it;
// subtypes outside the delivered set (60-64, 67-75, 80) raise nothing.
// Not filtered while a room change is pending.
void HandleWebEvent(int subtype);
// Queues a call of `method` with the parsed JSON text (null: undefined) as
// its argument, for the next asynchronous phase. The call runs with the
// global object as self and other.
void AddAsyncMethod(const RValue& method, const char* jsonText);
// Queued calls waiting for the next phase.
int AsyncMethodsQueued();

// The request list's event hook (g_pAsyncEventHook): HandleWebEvent.
void AsyncEvents_RaiseHook(int subtype, int map);
