#pragma once
// STAND-IN(particles): the effects subject replaces this file. An effects manager of
// descriptions registered at run time (RegisterEffect) making effect
// instances: script structs of object kind 22 with a parameter object. A
// filter's shader and a script effect's constructor are only looked up by
// name, never run; an effect's layer hooks ("layer_begin", "layer_end") are
// methods stored on its struct. Main thread only.
//
//  E1. Parameter types: 1 float (reals), 2 integer and 3 bool (32-bit
//      integer values), 4 sampler (a sprite name, stored as the sprite's
//      index). One element is stored as a single value, more as an array.
//  E2. The parameter object holds one member per declared parameter plus
//      "kvAffectsSingleLayerOnly".
#include <memory>
#include <string>
#include <vector>

#include "runtime/script/object/object.h"
#include "runtime/script/value/value.h"

namespace rooms {
class CRoom;
}

struct EffectParamInfo {
    std::string name;
    int type = 1;      // E1
    int elements = 1;  // values per parameter
    std::vector<double> defaults;         // types 1-3, `elements` of them (missing ones 0)
    std::vector<std::string> samplers;    // type 4: sprite names
};

struct EffectInfo {
    enum Kind { kFilter, kScript };
    std::string name;
    Kind kind = kFilter;
    std::string host;  // the filter's shader name or the script effect's constructor name
    std::vector<EffectParamInfo> params;
};

class EffectInstance : public VXObjectBase {
public:
    explicit EffectInstance(std::shared_ptr<const EffectInfo> info);

    const EffectInfo& Info() const { return *m_pInfo; }
    // The parameter object's member, or null.
    RValue* GetVar(const char* name);
    // The member of a declared parameter (made when missing), else null.
    RValue* GetParamVar(const char* name);
    // A new "EffectParameterObject" struct with a copy of each declared
    // parameter's value; null without parameters.
    VXObjectBase* GetParamVars();
    // The declared names as an array of strings; false (out untouched)
    // without parameters.
    bool GetParamNames(RValue* out);
    // Copies `value` into a declared parameter; false for another name.
    bool SetParamVar(const char* name, const RValue& value);
    // Every declared parameter that `source` has takes a copy of its member.
    void SetParamVars(VXObjectBase* source);
    // Stores typed data (E1) under `name`, declared or not. `data` holds
    // `count` doubles for types 1-3 and `count` texts for type 4.
    void SetParam(const char* name, int type, int count, const double* numbers, const std::string* texts);

    bool Mark4GC(uint32_t* marks, int count) override;

private:
    const EffectParamInfo* Declared(const char* name) const;

    std::shared_ptr<const EffectInfo> m_pInfo;
    VXObjectBase* m_pParams;  // E2
};

class EffectsManager {
public:
    // Adds or replaces the description of that name.
    void RegisterEffect(EffectInfo info);
    const EffectInfo* GetEffectInfo(const char* name) const;
    // An instance with every parameter at its default and
    // "kvAffectsSingleLayerOnly" 0; null for an unknown name or a missing
    // shader or constructor script.
    EffectInstance* CreateNewEffectInstance(const char* name, bool unused);
    static bool IsRValueAnEffect(const RValue& value);
    // The effect a layer's effect value names, or null.
    static EffectInstance* GetEffectFromRValue(const RValue& value);
    // Layers take their effect-to-be-enabled flags (once per step).
    static void ApplyLayerEnableFlags(rooms::CRoom* room);
    // Forgets every description (instances keep theirs).
    void Clear();

private:
    std::vector<std::shared_ptr<const EffectInfo>> m_infos;
};

extern EffectsManager g_EffectsManager;
