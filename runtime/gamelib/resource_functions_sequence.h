#pragma once
// The animation-curve and sequence built-ins of the resource family, and
// the resolvers through which built-ins read a sequence, a curve or a track
// argument. Main thread only.
#include "runtime/script/value/value.h"

class CInstance;
namespace sequences {
class CAnimCurve;
class CSequence;
class CSequenceBaseTrack;
}  // namespace sequences

// A string: the sequence of that name; a struct: the sequence when it is a
// sequence, else null; anything else: a sequence
// reference (another kind of value raises the reference type error), null
// when it names no sequence (the callers raise their own not-valid errors).
sequences::CSequence* GetSequenceFromRValue(const RValue* args, int i);
// A struct: the curve when it is a curve, else null; anything else: a curve
// reference as above.
sequences::CAnimCurve* GetCurveFromRValue(const RValue* args, int i);
// A struct: the track when it is a track, else null;
// anything else: the integer as a track id in the sequence manager's map.
sequences::CSequenceBaseTrack* GetSequenceTrackFromRValue(const RValue* args, int i);

#define SEQUENCE_FN(name)                                                                                           \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)
SEQUENCE_FN(F_AnimcurveGet);
SEQUENCE_FN(F_AnimcurveGetChannel);
SEQUENCE_FN(F_AnimcurveGetChannelIndex);
SEQUENCE_FN(F_AnimcurveChannelEvaluate);
SEQUENCE_FN(F_SequenceCreate);
SEQUENCE_FN(F_SequenceDestroy);
SEQUENCE_FN(F_SequenceGet);
SEQUENCE_FN(F_SequenceExists);
SEQUENCE_FN(F_AnimcurveCreate);
SEQUENCE_FN(F_AnimcurveDestroy);
SEQUENCE_FN(F_AnimcurveExists);
SEQUENCE_FN(F_AnimcurveChannelNew);
SEQUENCE_FN(F_AnimcurvePointNew);
SEQUENCE_FN(F_SequenceKeyframeNew);
SEQUENCE_FN(F_SequenceKeyframedataNew);
SEQUENCE_FN(F_SequenceTrackNew);
SEQUENCE_FN(F_SequenceGetObjects);
SEQUENCE_FN(F_SequenceInstanceOverrideObject);
