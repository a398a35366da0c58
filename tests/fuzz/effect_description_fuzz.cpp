// Filter and effect descriptions from JSON text (EffectInfo::SetupFromJson),
// as the FEDS loader and the "<name>_info" globals hand them over. Whatever
// the text, reading it ends in a script error or in a description whose
// every parameter's values have exactly its value count N, or none.
#include <string>

#include "runtime/effects/effect_info.h"
#include "runtime/script/call/error.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void CheckValues(const EffectParameterInfo& p, const EffectParamValues& v) {
    if (!v.present) return;
    const size_t n = size_t(p.ValueCount());
    KV_FUZZ_CHECK(n > 0);
    KV_FUZZ_CHECK(p.type != EFFECT_PARAM_NONE);
    KV_FUZZ_CHECK(p.type == EFFECT_PARAM_SAMPLER ? v.texts.size() == n && v.numbers.empty()
                                                 : v.numbers.size() == n && v.texts.empty());
}

void Run(const uint8_t* data, size_t size) {
    const kvfuzz::ExactText text(std::string(reinterpret_cast<const char*>(data), size));
    EffectInfo info;
    try {
        info.SetupFromJson(text.c_str());
    } catch (const VXKVLException&) {
        return;  // "JSON parse error", or a typed getter's error
    }
    KV_FUZZ_CHECK(info.kind >= EFFECT_KIND_NONE && info.kind <= EFFECT_KIND_EFFECT);
    if (info.kind == EFFECT_KIND_FILTER && info.name) KV_FUZZ_CHECK(*info.targetName == *info.name + "_shader");
    for (const EffectParameterInfo& p : info.params) {
        KV_FUZZ_CHECK(p.type >= EFFECT_PARAM_NONE && p.type <= EFFECT_PARAM_SAMPLER);
        CheckValues(p, p.defaults);
        CheckValues(p, p.min);
        CheckValues(p, p.max);
        if (p.type != EFFECT_PARAM_SAMPLER) KV_FUZZ_CHECK(!p.repeat && !p.filter);
    }
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
