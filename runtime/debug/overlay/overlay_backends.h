#pragma once
// The two back ends the overlay gives Dear ImGui: a renderer that turns its
// draw lists into the runtime's batched triangle lists under a screen-space
// projection, and a platform side that feeds it the device size, the frame's
// time step and the runtime's keyboard, mouse, wheel and gamepad state.
// Created once by the overlay's set-up and never shut down. Main thread only.
struct ImDrawData;

bool ImGui_ImplKVGFX_Init();
void ImGui_ImplKVGFX_NewFrame();
bool ImGui_ImplKVGFX_CreateFontsTexture();
void ImGui_ImplKVGFX_DestroyFontsTexture();
bool ImGui_ImplKVGFX_CreateDeviceObjects();
void ImGui_ImplKVGFX_DestroyDeviceObjects();
void ImGui_ImplKVGFX_SetupRenderState();
void ImGui_ImplKVGFX_RenderDrawData(ImDrawData* drawData);

bool ImGui_ImplKV_Init();
// One typed character (a code point) for Dear ImGui's text input.
void ImGui_ImplKV_AddChar(unsigned int character);
void ImGui_ImplKV_NewFrame();

// The runtime key code (0..255) a Dear ImGui named key is read from, -1 none;
// exposed for the key-table test.
int OverlayKeyCodeOf(int imguiKey);
