#pragma once
// The parameter a parameter track drives in its parent: the track's built-in
// name (its kind), from the data file or derived from the track's name.
#include <cstdint>

namespace sequences {

class CSequenceBaseTrack;

enum eBuiltinTrack : int32_t {
    eT_None = 0,
    eT_Gain = 5,
    eT_Pitch = 6,
    eT_Falloff = 7,
    eT_Rotation = 8,
    eT_BlendAdd = 9,
    eT_BlendMultiply = 10,
    eT_Mask = 12,
    eT_Subject = 13,
    eT_Position = 14,
    eT_Scale = 15,
    eT_Origin = 16,
    eT_ImageSpeed = 17,
    eT_ImageIndex = 18,
    eT_FrameSize = 20,
    eT_CharacterSpacing = 21,
    eT_LineSpacing = 22,
    eT_ParagraphSpacing = 23,
    eT_TextEffect_Thickness = 24,
    eT_TextEffect_CoreColour = 25,
    eT_TextEffect_GlowStart = 26,
    eT_TextEffect_GlowEnd = 27,
    eT_TextEffect_GlowColour = 28,
    eT_TextEffect_OutlineDist = 29,
    eT_TextEffect_OutlineColour = 30,
    eT_TextEffect_ShadowSoftness = 31,
    eT_TextEffect_ShadowOffset = 32,
    eT_TextEffect_ShadowColour = 33,
    eT_AudioEffect_Bus = 34,
    eT_AudioEffect_Bitcrusher = 35,
    eT_AudioEffect_Compressor = 36,
    eT_AudioEffect_Delay = 37,
    eT_AudioEffect_Gain = 38,
    eT_AudioEffect_HiShelf = 39,
    eT_AudioEffect_HPF2 = 40,
    eT_AudioEffect_LoShelf = 41,
    eT_AudioEffect_LPF2 = 42,
    eT_AudioEffect_PeakEQ = 43,
    eT_AudioEffect_Reverb1 = 44,
    eT_AudioEffect_Tremolo = 45,
};

// The kind a track name selects (letter case ignored, whole names only);
// eT_None for no name or a name of no kind.
eBuiltinTrack BuiltinTrackOfName(const char* name);
// The audio library's effect type of an audio-effect kind (35 to 45); any
// other kind raises "Unsupported audio effect track type" and gives -1.
int32_t AudioEffectTypeFromTrackName(eBuiltinTrack kind);

}  // namespace sequences
