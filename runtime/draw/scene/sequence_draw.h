#pragma once
// Drawing a room layer's sequence elements: the sequence's tracks and the
// evaluated node tree walked in parallel, each node's matrix multiplied onto
// the world matrix, graphic tracks drawn as sprites, nested sequences at
// their own heads, clip masks through the stencil buffer, the instances,
// particle systems and text of instance, particle and text tracks. The world
// matrix and render states are as they were afterwards, and g_SeqStack is
// empty again (seq_stack.h, N1). Main thread only.
#include <cstdint>

#include "runtime/core/matrix.h"
#include "runtime/draw/rect.h"

namespace rooms {
class CLayer;
struct CLayerSequenceElement;
}  // namespace rooms
namespace sequences {
class CSequence;
class CSequenceBaseTrack;
class TrackEvalNode;
}  // namespace sequences
using sequences::CSequence;
using sequences::CSequenceBaseTrack;
using sequences::TrackEvalNode;

// Nesting depth of the clip masks being drawn (0 between elements).
extern int32_t g_SeqClippingMaskDepth;

void DrawLayerSequenceElement(const tagVXRECT& rect, rooms::CLayer* layer, rooms::CLayerSequenceElement* element);
// Shifts by the sequence's origin unless `skipOrigin`.
void DrawSequence(const tagVXRECT& rect, rooms::CLayer* layer, rooms::CLayerSequenceElement* element,
                  TrackEvalNode* node, float head, float previousHead, float direction, CSequence* sequence,
                  bool skipOrigin);
// Sibling tracks from `firstTrack` with their nodes from `firstNode`:
// parameter, audio-effect and disabled tracks have no node; a hidden track
// uses up its node without drawing.
void DrawTrackList(const tagVXRECT& rect, rooms::CLayer* layer, rooms::CLayerSequenceElement* element,
                   TrackEvalNode* firstNode, float head, float previousHead, float direction,
                   CSequenceBaseTrack* firstTrack, CSequence* sequence);

// Saves the device world matrix in `saved` and sets the world to the node's
// matrix times it (the step DrawTrackList takes for each track, there on its
// own world stack).
void PushTrackMatrix(vxMatrix* saved, TrackEvalNode* node);

// The per-track handlers (the world matrix already holds the node's).
#define KV_SEQUENCE_HANDLER(name)                                                                                      \
    void name(const tagVXRECT& rect, rooms::CLayer* layer, rooms::CLayerSequenceElement* element, TrackEvalNode* node, \
              CSequenceBaseTrack* track, float head, float previousHead, float direction, CSequence* sequence)
KV_SEQUENCE_HANDLER(HandleSequenceGraphic);
KV_SEQUENCE_HANDLER(HandleSequenceSequence);
KV_SEQUENCE_HANDLER(HandleSequenceClipMask);
KV_SEQUENCE_HANDLER(HandleSequenceInstance);
KV_SEQUENCE_HANDLER(HandleSequenceParticle);
KV_SEQUENCE_HANDLER(HandleSequenceText);
