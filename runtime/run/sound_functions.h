#pragma once
// The script's audio built-ins, thin handlers over the runner's audio layer
// (runtime/audio/runner_audio.h).
class CInstance;
struct RValue;

void InitSoundFunctions();

void F_AudioPlaySound(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AudioPlaySoundOn(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AudioPlaySoundAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AudioStopSound(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
