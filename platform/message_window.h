#pragma once
// The message and text-entry windows drawn with GL inside the game view, and
// the per-tick poll of the panels' helper processes. Main thread only.
namespace kvplatform {

// A GL message or text-entry window is up: the delegate draws it each tick
// in place of a runtime frame.
bool MessageWindow_InMessageMode();
// One draw and input pass of the window that is up.
void UpdateRenderMessageWindow();
// Once a tick: collects the answers of panels shown by helper processes.
void Panels_Tick();

}  // namespace kvplatform
