#pragma once
// Events that no script asks for: the animation of every active instance at
// the start of the update, and the position events (outside the room, its
// boundary, outside a view, a view's boundary) later in the step. Main
// thread only.
//
//  E1. Outside-room fires once each time an instance leaves the room: flag
//      0x2000 latches it until the instance is back inside. The boundary
//      and view events fire in every step their condition holds.
//  E2. An instance has a shape when its sprite or its mask exists; shape
//      tests use its bounding box, the others its position.
//  E3. A view is tested through its camera's four corners (rotated views
//      included) and their integer bounding rectangle; a visible view
//      without a camera has the bounds 0 and no corners.
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"

// The animation-end event (other 7) of an instance whose animation ended
// (every step for one without a sprite): with no object handling it, the
// raise would find nothing to run and is skipped.
void Instance_RaiseAnimationEnd(CInstance* inst);
inline void Instance_AnimationEnded(CInstance* inst) {
    if (gamedata::obj_numb_event[7 * 256 + 7] > 0) Instance_RaiseAnimationEnd(inst);
}
// Advances the frame of an instance whose sprite exists.
void Instance_AnimateSprite(CInstance* inst, const CSprite* sprite);
// One step of the instance's animation. Without a sprite there are no frames:
// every step ends the animation (the common case, inline).
inline void Instance_Animate(CInstance* inst) {
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    if (sprite) {
        Instance_AnimateSprite(inst, sprite);
        return;
    }
    inst->i_imageindex += inst->i_imagespeed;
    Instance_AnimationEnded(inst);
}
void HandleOther();

// Moves a sequence-driven sprite's head to `position` (wrapping it by the
// sequence's playback), shows the frame there and raises animation end when
// the sequence finished.
void SetNewSequencePosition(CInstance* inst, float position, bool fromScript);
// The head position that shows `imageIndex` (the index itself for a sprite
// without a frame sequence).
float ConvertImageIndexToSequencePos(CInstance* inst, float imageIndex);
