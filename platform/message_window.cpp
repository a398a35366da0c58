// STAND-IN until the GL message windows land.
#include "platform/message_window.h"

namespace kvplatform {

bool MessageWindow_InMessageMode() { return false; }
void UpdateRenderMessageWindow() {}
void Panels_Tick() {}

}  // namespace kvplatform
