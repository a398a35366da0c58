#pragma once
// Descriptions of layer filters and script effects: what a name stands for
// (a shader filter or a script effect), which shader or constructor script
// realises it, and its parameters with their types, sizes, defaults, bounds
// and sampler options. Read from JSON text (the data file's FEDS chunk, a
// "<name>_info" global) or made from naming rules.
//
//  D1. N, the value count of a parameter, is elements x max(arraySize, 1).
//      Defaults, bounds are N values in the element form of the type: float
//      (32-bit), int (32-bit), bool (0 or 1), sampler (a sprite name). A type
//      0 parameter, or N = 0, never has values.
//      A count above kMaxEffectParamValues (a damaged description) is taken
//      as 0: such a parameter has no values.
//  D2. Bounds are stored, never applied.
//  D3. Main thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum EffectKind : int32_t { EFFECT_KIND_NONE = 0, EFFECT_KIND_FILTER = 1, EFFECT_KIND_EFFECT = 2 };
enum EffectParamType : int32_t {
    EFFECT_PARAM_NONE = 0,
    EFFECT_PARAM_FLOAT = 1,
    EFFECT_PARAM_INT = 2,
    EFFECT_PARAM_BOOL = 3,
    EFFECT_PARAM_SAMPLER = 4,
};

inline constexpr int64_t kMaxEffectParamValues = 1 << 16;

// N values of one parameter (D1); `present` false is "none".
struct EffectParamValues {
    bool present = false;
    std::vector<double> numbers;     // float, int, bool: the converted values
    std::vector<std::string> texts;  // sampler: sprite names
};

struct EffectParameterInfo {
    std::optional<std::string> name;
    std::optional<std::string> displayName;
    float timeModulation = 0;
    int32_t type = EFFECT_PARAM_NONE;
    int32_t elements = 0;
    int32_t arraySize = 0;
    EffectParamValues defaults, min, max;
    bool repeat = false;
    bool filter = false;

    // N (D1).
    int32_t ValueCount() const {
        const int64_t n = int64_t(elements) * (arraySize > 0 ? arraySize : 1);
        return n > 0 && n <= kMaxEffectParamValues ? int32_t(n) : 0;
    }
};

struct EffectInfo {
    std::optional<std::string> name;
    std::optional<std::string> displayName;
    std::optional<std::string> targetName;  // filter: the shader; effect: the constructor script
    int32_t kind = EFFECT_KIND_NONE;
    std::vector<EffectParameterInfo> params;

    // Fills a fresh description from JSON text. Text that does not parse
    // raises the runtime error "JSON parse error" (the description stays
    // empty); a value other than an object leaves it empty silently.
    void SetupFromJson(const char* text);
    // The naming rules for a name without a stored description: "effect_"
    // and "_effect_" names are script effects of that script, every other
    // name the filter whose shader is the name + "_shader".
    void SetupFromName(const char* name);
};

// One record of the FEDS chunk: the name and the JSON text.
struct EffectDefRecord {
    std::string name;
    std::string json;
};

// Reads the records of a FEDS chunk body (`chunk`, `length` bytes) of the
// data file image at `base` (`imageLength` bytes; offsets count from
// `base`). Every count, offset and text is checked against the chunk and the
// image; false (with *error set) when one does not fit. A record whose name
// or text offset is 0 is skipped.
bool EffectDefs_Parse(const uint8_t* chunk, size_t length, const uint8_t* base, size_t imageLength,
                      std::vector<EffectDefRecord>* out, std::string* error);
