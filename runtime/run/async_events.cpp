// STAND-IN until the asynchronous phase lands.
#include "runtime/run/async_events.h"

void HandleAsyncEvents() {}
void HandleWebEvent(int) {}
void AddAsyncMethod(const RValue&, const char*) {}
