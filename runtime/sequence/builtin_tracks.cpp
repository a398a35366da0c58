/*
 * Turns a track's name into its built-in kind, and an audio-effect kind into the number the audio
 * library uses. The name is looked up in a table by a linear search, and the track stores the kind
 * it gets, so a renamed track keeps its old kind until AssignBuiltinTrackName runs again. The
 * second step indexes an array by the kind, so that array must keep the order of the enum.
 */
#include "runtime/sequence/builtin_tracks.h"

#include <strings.h>

#include "runtime/script/call/error.h"
#include "runtime/sequence/sequence.h"

namespace sequences {

namespace {

// Several spellings may share a kind, as "rotation" and "image_angle" do. The first match wins.
const struct {
    const char* name;
    eBuiltinTrack kind;
} kNames[] = {
    {"gain", eT_Gain},
    {"pitch", eT_Pitch},
    {"falloff", eT_Falloff},
    {"rotation", eT_Rotation},
    {"image_angle", eT_Rotation},
    {"blend_add", eT_BlendAdd},
    {"blend_multiply", eT_BlendMultiply},
    {"image_blend", eT_BlendMultiply},
    {"mask", eT_Mask},
    {"subject", eT_Subject},
    {"position", eT_Position},
    {"scale", eT_Scale},
    {"origin", eT_Origin},
    {"image_speed", eT_ImageSpeed},
    {"image_index", eT_ImageIndex},
    {"frameSize", eT_FrameSize},
    {"frame_size", eT_FrameSize},
    {"characterSpacing", eT_CharacterSpacing},
    {"character_spacing", eT_CharacterSpacing},
    {"lineSpacing", eT_LineSpacing},
    {"line_spacing", eT_LineSpacing},
    {"paragraphSpacing", eT_ParagraphSpacing},
    {"paragraph_spacing", eT_ParagraphSpacing},
    {"texteffect_thickness", eT_TextEffect_Thickness},
    {"texteffect_coreColour", eT_TextEffect_CoreColour},
    {"texteffect_glowStart", eT_TextEffect_GlowStart},
    {"texteffect_glowEnd", eT_TextEffect_GlowEnd},
    {"texteffect_glowColour", eT_TextEffect_GlowColour},
    {"texteffect_outlineDist", eT_TextEffect_OutlineDist},
    {"texteffect_outlineColour", eT_TextEffect_OutlineColour},
    {"textEffect_shadowSoftness", eT_TextEffect_ShadowSoftness},
    {"textEffect_shadowOffset", eT_TextEffect_ShadowOffset},
    {"textEffect_shadowColour", eT_TextEffect_ShadowColour},
    {"audioEffect_bus", eT_AudioEffect_Bus},
    {"audioEffect_bitcrusher", eT_AudioEffect_Bitcrusher},
    {"audioEffect_compressor", eT_AudioEffect_Compressor},
    {"audioEffect_delay", eT_AudioEffect_Delay},
    {"audioEffect_gain", eT_AudioEffect_Gain},
    {"audioEffect_hishelf", eT_AudioEffect_HiShelf},
    {"audioEffect_hpf2", eT_AudioEffect_HPF2},
    {"audioEffect_loshelf", eT_AudioEffect_LoShelf},
    {"audioEffect_lpf2", eT_AudioEffect_LPF2},
    {"audioEffect_peakeq", eT_AudioEffect_PeakEQ},
    {"audioEffect_reverb1", eT_AudioEffect_Reverb1},
    {"audioEffect_tremolo", eT_AudioEffect_Tremolo},
};

}  // namespace

eBuiltinTrack BuiltinTrackOfName(const char* name) {
    // strcasecmp must not be given null, so a missing name is answered here.
    if (name == nullptr) return eT_None;
    for (const auto& n : kNames)
        if (strcasecmp(name, n.name) == 0) return n.kind;
    return eT_None;
}

// A track without a name passes null and ends up with eT_None.
void CSequenceBaseTrack::AssignBuiltinTrackName() {
    m_builtinName = BuiltinTrackOfName(m_name ? m_name->c_str() : nullptr);
}

// The offset from the bitcrusher kind is the index: eT_AudioEffect_Gain is 38, 38 - 35 = 3, and
// kTypes[3] is 2.
int32_t AudioEffectTypeFromTrackName(eBuiltinTrack kind) {
    // Bitcrusher, compressor, delay, gain, high shelf, high-pass, low shelf,
    // low-pass, peak equaliser, reverb, tremolo.
    static constexpr int32_t kTypes[] = {0, 11, 1, 2, 8, 3, 9, 4, 7, 5, 6};
    // The lower bound also shuts out eT_AudioEffect_Bus (34), which would give index -1.
    if (kind >= eT_AudioEffect_Bitcrusher && kind <= eT_AudioEffect_Tremolo)
        return kTypes[kind - eT_AudioEffect_Bitcrusher];
    VXErrorC("Unsupported audio effect track type");
    return -1;
}

}  // namespace sequences
