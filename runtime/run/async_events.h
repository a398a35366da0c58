#pragma once
// The asynchronous phase of the step: queued script-method calls, then the
// finished request records, each raising its asynchronous event with its
// result map as async_load.
#include "runtime/script/value/value.h"

void HandleAsyncEvents();
// Raises one asynchronous "other" event on every instance that handles it.
void HandleWebEvent(int subtype);
// Queues a call of `method` with the parsed JSON text (null: undefined) as
// its argument, for the next asynchronous phase.
void AddAsyncMethod(const RValue& method, const char* jsonText);
