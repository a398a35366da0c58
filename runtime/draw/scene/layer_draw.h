#pragma once
// Drawing the running room's layers for one pass: the layers whose kind
// passes the mask, from the end of the list to its start (room layers by
// decreasing depth, then UI layers), each with its depth, effect hooks,
// shader and begin and end scripts around its elements, and elements with a
// clip rectangle drawn under a scissor. Main thread only.
#include <cstdint>

#include "runtime/draw/rect.h"

class CInstance;
namespace rooms {
class CLayer;
struct CLayerElementBase;
}  // namespace rooms

void DrawRoomLayers(const tagVXRECT& rect, int passMask);
// Runs a layer's begin or end script value with the current-event values
// naming the layer.
void ExecuteLayerScript(int32_t layerId, const void* scriptValue, int type, int number);
// A layer's shader set and reset; nothing for -1.
void SetLayerShader(int32_t shaderId);
void ResetLayerShader(int32_t shaderId);
// Calls the method `name` of the layer's effect (the layer id its one
// argument) with the current-event values naming the layer; nothing when
// the effect does not resolve or has no such method.
void ExecuteEffectFunction(rooms::CLayer* layer, const char* name, int type, int number);
// The same for the layer walks: only when the layer has an effect value and
// its effect is enabled.
void ExecuteLayerEffect(rooms::CLayer* layer, const char* name, int type, int number);
// Draws an instance as its layer element does, whatever its flags: its draw
// event (8, 0) when its object has one, else its sprite.
void DrawInstanceBody(CInstance* instance);
// Visible and none of marked, deactivated and being destroyed.
bool InstanceDrawable(const CInstance* instance);
