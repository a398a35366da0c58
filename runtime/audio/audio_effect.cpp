/*
 * Builds the device-side effect for a type number and says how many parameters that type takes.
 * Create copies nothing itself: it hands the parameter array to the constructor of the chosen
 * class.
 */
#include "runtime/audio/audio_effect.h"

#include "runtime/audio/effect_compressor.h"
#include "runtime/audio/effect_filters.h"
#include "runtime/audio/effect_gain_delay.h"
#include "runtime/audio/effect_reverb.h"

// Each AudioEffect constructor takes the next number, so handles start at 0 and rise across all
// types.
int32_t AudioEffect::handleSrc = 0;

int AudioEffect_NumParams(int type) {
    // Indexed by VXAL_EffectType, bypass included: a delay has 4 and the equaliser 1. The
    // descriptor tables of the script structs must hold the same counts.
    static const int kCounts[VXAL_EFFECT_NUM_TYPES] = {5, 4, 2, 3, 3, 4, 5, 4, 4, 4, 1, 7};
    return type >= 0 && type < VXAL_EFFECT_NUM_TYPES ? kCounts[type] : 0;
}

std::shared_ptr<AudioEffect> AudioEffect::Create(int type, const double* parameters, const VXAL_DeviceProps& props) {
    // A null array yields an empty pointer, as an unknown type does.
    if (parameters == nullptr) return nullptr;
    switch (type) {
    case VXAL_EFFECT_BITCRUSHER:
        return std::make_shared<BitcrusherEffect>(parameters);
    case VXAL_EFFECT_DELAY:
        return std::make_shared<DelayEffect>(parameters, props);
    case VXAL_EFFECT_GAIN:
        return std::make_shared<GainEffect>(parameters);
    case VXAL_EFFECT_HPF2:
        return std::make_shared<HPF2Effect>(parameters, props);
    case VXAL_EFFECT_LPF2:
        return std::make_shared<LPF2Effect>(parameters, props);
    case VXAL_EFFECT_REVERB1:
        return std::make_shared<Reverb1Effect>(parameters, props);
    case VXAL_EFFECT_TREMOLO:
        return std::make_shared<TremoloEffect>(parameters, props);
    case VXAL_EFFECT_PEAKEQ:
        return std::make_shared<PeakEQEffect>(parameters, props);
    case VXAL_EFFECT_HISHELF:
        return std::make_shared<HiShelfEffect>(parameters, props);
    case VXAL_EFFECT_LOSHELF:
        return std::make_shared<LoShelfEffect>(parameters, props);
    case VXAL_EFFECT_EQ:
        return std::make_shared<EQEffect>(parameters);
    case VXAL_EFFECT_COMPRESSOR:
        return std::make_shared<CompressorEffect>(parameters, props);
    default:
        return nullptr;
    }
}
