#pragma once
// Playing the sequence elements of the running room: each step the heads
// advance by the loop modes, the track trees evaluate into node trees that
// drawing reads, tracks drive sounds, instances and particle systems, and
// message and moment keys reach scripts; the sequences' event methods run at
// their places in the step.
//
//  P1. g_SeqStack is as it was after every element, also when a script
//      error leaves a method (every push is scoped).
//  P2. A node is evaluated again only when the head it sees moved or its
//      parent was; a paused, unchanged element costs nothing per step.
//  P3. Drawing's evaluation (draw-time) never advances a head nor collects
//      events; it runs only for an element a script changed.
#include <cstdint>

class VXObjectBase;

namespace rooms {
class CRoom;
struct CLayerSequenceElement;
}  // namespace rooms

namespace sequences {

class CSequence;
class CSequenceBaseTrack;
class TrackEvalNode;

// The step's update of every sequence element of the room, then the
// message and moment deliveries.
void UpdateInstancesForRoom(rooms::CRoom* room);
void EvaluateLayerSequenceElement(rooms::CLayerSequenceElement* element, bool drawTime);
// The named method of every playing sequence element of the room (begin
// step, step, end step; other events 75 and 76).
void PerformInstanceEvents(rooms::CRoom* room, int32_t type, int32_t subtype);
// Delivers the pending (sprite) messages: every playing sequence of the
// room, then the instances handling the broadcast event.
void ProcessMessageEvents();
void ProcessSpriteMessageEvents();

// The node at the cursor's slot, made there (a child of `owner` when that is
// a node) when the slot is empty; the cursor moves on to the node's
// next-sibling slot.
TrackEvalNode* GetOrEmplaceTrackEvalNode(VXObjectBase* owner, TrackEvalNode*** cursor);
// The key ranges of the last track of `track`'s link chain that a step from
// `previous` to `head` met, at `speedFactor` times the sequence's speed.
bool GetTrackKeyRanges(float head, float previous, float direction, float speedFactor, CSequenceBaseTrack* track,
                       const CSequence* sequence, int* first, int* last);

// Start-up: the sequence layer's services on instances, layers and
// particle systems (the instance creation comes from the run layer).
void InstallSequencePlayServices();

}  // namespace sequences
