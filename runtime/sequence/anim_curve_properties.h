#pragma once
// The accessors of the "AnimationCurve", "AnimationCurveChannel" and
// "CurvePoint" prototypes: a getter takes the index (args[0]), a setter the
// value and the index (args[0], args[1]); the index rules and list
// assignment are those of sequence_properties.h. "name", "type",
// "iterations" and the lists stamp their object changed; "type",
// "iterations" and "points" drop the channel's cached points; "posx" and
// "value" stamp the point.
#include "runtime/script/value/value.h"

class CInstance;

namespace sequences {

void AnimCurve_prop_GetName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void AnimCurve_prop_SetName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void AnimCurve_prop_GetChannels(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void AnimCurve_prop_SetChannels(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void AnimCurveChannel_prop_GetName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void AnimCurveChannel_prop_SetName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void AnimCurveChannel_prop_GetType(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void AnimCurveChannel_prop_SetType(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void AnimCurveChannel_prop_GetIterations(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void AnimCurveChannel_prop_SetIterations(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void AnimCurveChannel_prop_GetPoints(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void AnimCurveChannel_prop_SetPoints(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void CurvePoint_prop_GetX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void CurvePoint_prop_SetX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void CurvePoint_prop_GetValue(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void CurvePoint_prop_SetValue(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

}  // namespace sequences
