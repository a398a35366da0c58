// STAND-IN until the delegate's state machine lands.
#include "platform/app_delegate.h"

namespace kvplatform {

namespace {
int s_state = kStateStartupOne;
}

int Delegate_State() { return s_state; }
void Delegate_EnterState(int state) { s_state = state; }
void Delegate_RequestEnd() {
    if (s_state != kStateEnding && s_state != kStateEnded) s_state = kStateEnding;
}
void Delegate_SingleStep() {}
void Delegate_BeginFrame() {}
void Delegate_EndFrame() {}

}  // namespace kvplatform
