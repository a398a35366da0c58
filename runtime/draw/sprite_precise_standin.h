#pragma once
// STAND-IN: what the precise collision tests record until they are built.
// Each test records its call (PreciseCall) and answers what the sprite's
// stand-in answer says (true unless set), so callers can be checked for the
// arguments they pass. The precise collision subject replaces this file and
// sprite_precise_standin.cpp; the tests that read the record then move to
// real masks.
#include <string>
#include <vector>

class CSprite;

// One precise test as called: which, the frame, and the arguments in the
// order box, [query rectangle,] position, scale, angle, [shape or other
// sprite's frame, box, position, scale, angle].
struct PreciseCall {
    std::string test;  // "point", "rectangle", "ellipse", "line", "sprite", or "orig..." for the legacy forms
    int frame = 0;
    std::vector<double> args;
};

// The tests called since the last clear, in order.
std::vector<PreciseCall>& Sprite_PreciseCalls_StandIn();
// What the sprite's precise tests answer (forgotten by Sprite_ResetPrecise_StandIn).
void Sprite_SetPreciseAnswer_StandIn(const CSprite* sprite, bool answer);
bool Sprite_PreciseAnswer_StandIn(const CSprite* sprite);
// Empties the record and forgets every answer.
void Sprite_ResetPrecise_StandIn();
