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

namespace rooms {
class CRoom;
struct CLayerSequenceElement;
}  // namespace rooms

namespace sequences {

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

// Start-up: the sequence layer's services on instances, layers and
// particle systems (the instance creation comes from the run layer).
void InstallSequencePlayServices();

}  // namespace sequences
