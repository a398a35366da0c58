// STAND-IN(particles) (see effects_standin.h).
#include "runtime/room/effects_standin.h"

#include <cstring>

#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_scripts.h"
#include "runtime/gfx/user_shaders.h"
#include "runtime/room/layers.h"
#include "runtime/room/room_record.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

// Keeps effect descriptions by name and makes script-visible effect instances from them.
// CreateNewEffectInstance finds a description, checks that its shader or script exists, and passes
// the defaults through SetParam, which turns them into script values in the instance's parameter
// object. Later reads and writes go to that object, mostly limited to declared names. Each
// instance shares ownership of its description, so replacing or clearing descriptions leaves
// existing instances intact.
EffectsManager g_EffectsManager;

namespace {

constexpr char kSingleLayer[] = "kvAffectsSingleLayerOnly";

VXObjectBase* NewStruct() { return VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT); }

// Element i of typed data as a value (E1).
void TypedValue(RValue* out, int type, int i, const double* numbers, const std::string* texts) {
    switch (type) {
    case 1: VXSetReal(out, numbers ? numbers[i] : 0.0); break;
    // The cast drops the fraction, so 2.9 is stored as 2.
    case 2: VXSetInt32(out, numbers ? int32_t(numbers[i]) : 0); break;
    case 3: VXSetInt32(out, numbers && numbers[i] != 0 ? 1 : 0); break;
    case 4: VXSetInt32(out, texts ? Sprite_Find(texts[i].c_str()) : -1); break;
    // An unknown type still yields a defined value, real 0.
    default: VXSetReal(out, 0); break;
    }
}

}  // namespace

EffectInstance::EffectInstance(std::shared_ptr<const EffectInfo> info)
    : VXObjectBase(0, int(VALUE_UNSET)), m_pInfo(std::move(info)), m_pParams(NewStruct()) {
    // This kind is what IsRValueAnEffect tests before a value is cast to EffectInstance.
    m_kind = OBJECT_KIND_EFFECT_INSTANCE;
    RegisterNew();
}

const EffectParamInfo* EffectInstance::Declared(const char* name) const {
    if (!name) return nullptr;
    for (const EffectParamInfo& p : m_pInfo->params)
        if (p.name == name) return &p;
    return nullptr;
}

// Finds any member, including kvAffectsSingleLayerOnly, which GetParamVar refuses because it is
// not declared.
RValue* EffectInstance::GetVar(const char* name) { return name ? m_pParams->FindValue(name) : nullptr; }

RValue* EffectInstance::GetParamVar(const char* name) {
    return Declared(name) ? m_pParams->FindOrAllocValue(name) : nullptr;
}

VXObjectBase* EffectInstance::GetParamVars() {
    if (m_pInfo->params.empty()) return nullptr;
    VXObjectBase* copy = NewStruct();
    copy->m_pClass = "EffectParameterObject";
    // Goes by the declared list, so kvAffectsSingleLayerOnly and other undeclared members stay out
    // of the copy.
    for (const EffectParamInfo& p : m_pInfo->params)
        if (const RValue* v = m_pParams->FindValue(p.name.c_str())) copy->Add(p.name.c_str(), *v, 0);
    return copy;
}

bool EffectInstance::GetParamNames(RValue* out) {
    if (m_pInfo->params.empty()) return false;
    RefDynamicArrayOfRValue* names = NewScriptArray(int(m_pInfo->params.size()));
    for (size_t i = 0; i < m_pInfo->params.size(); ++i)
        VXCreateString(&names->m_Array[i], m_pInfo->params[i].name.c_str());
    VXSetArray(out, names);
    return true;
}

bool EffectInstance::SetParamVar(const char* name, const RValue& value) {
    if (!Declared(name)) return false;
    m_pParams->Add(name, value, 0);
    return true;
}

void EffectInstance::SetParamVars(VXObjectBase* source) {
    if (!source) return;
    // Members of source that are not declared are ignored, and parameters that source lacks keep
    // their present value.
    for (const EffectParamInfo& p : m_pInfo->params)
        if (const RValue* v = source->FindValue(p.name.c_str())) m_pParams->Add(p.name.c_str(), *v, 0);
}

void EffectInstance::SetParam(const char* name, int type, int count, const double* numbers,
                              const std::string* texts) {
    RValue value{};
    value.kind = VALUE_UNDEFINED;
    if (count == 1) {
        TypedValue(&value, type, 0, numbers, texts);
    } else {
        // Reached for every count but 1: a count of 3 gives an array of three, and 0 or less gives
        // an empty array.
        RefDynamicArrayOfRValue* array = NewScriptArray(count > 0 ? count : 0);
        for (int i = 0; i < count; ++i) TypedValue(&array->m_Array[i], type, i, numbers, texts);
        VXSetArray(&value, array);
    }
    m_pParams->Add(name, value, 0);
    // Gives up this function's own hold on the value, which matters when it is an array.
    FREE_RValue(&value);
}

bool EffectInstance::Mark4GC(uint32_t* marks, int count) {
    if (!VXObjectBase::Mark4GC(marks, count)) return false;
    // The parameter object hangs on a private C++ field that the base class knows nothing of;
    // unless it is reported here, the collector could free it under a live effect.
    AddGCRefObj(m_pParams, false, this);
    return true;
}

void EffectsManager::RegisterEffect(EffectInfo info) {
    auto stored = std::make_shared<const EffectInfo>(std::move(info));
    for (auto& existing : m_infos)
        if (existing->name == stored->name) {
            // Instances made earlier keep the old description through their own shared pointer.
            // Replacing in place also keeps names unique in the list.
            existing = std::move(stored);
            return;
        }
    m_infos.push_back(std::move(stored));
}

// The pointer is borrowed: it may dangle once the description is replaced or cleared.
const EffectInfo* EffectsManager::GetEffectInfo(const char* name) const {
    if (!name) return nullptr;
    for (const auto& info : m_infos)
        if (info->name == name) return info.get();
    return nullptr;
}

EffectInstance* EffectsManager::CreateNewEffectInstance(const char* name, bool) {
    std::shared_ptr<const EffectInfo> info;
    for (const auto& i : m_infos)
        if (name && i->name == name) info = i;
    if (!info) return nullptr;
    const char* host = info->host.c_str();
    // Checked before anything is allocated, so a missing shader or script costs nothing and leaves
    // nothing to undo.
    const bool found = info->kind == EffectInfo::kFilter ? Shader_Find(host) >= 0 : gamedata::Script_Find_Id(host) >= 0;
    if (!found) return nullptr;
    auto* effect = new EffectInstance(info);
    for (const EffectParamInfo& p : info->params) {
        // Missing defaults stay 0: three elements with defaults {1, 2} become 1, 2, 0. Both
        // vectors are filled whatever the type, and TypedValue reads the one that fits.
        std::vector<double> numbers(size_t(p.elements > 0 ? p.elements : 0), 0.0);
        std::vector<std::string> texts(numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i) {
            if (i < p.defaults.size()) numbers[i] = p.defaults[i];
            if (i < p.samplers.size()) texts[i] = p.samplers[i];
        }
        effect->SetParam(p.name.c_str(), p.type, p.elements, numbers.data(), texts.data());
    }
    const double zero = 0;
    // Goes through SetParam because SetParamVar would refuse an undeclared name. Type 2 makes it
    // an integer.
    effect->SetParam(kSingleLayer, 2, 1, &zero, nullptr);
    return effect;
}

bool EffectsManager::IsRValueAnEffect(const RValue& value) {
    return (value.kind & KIND_MASK) == VALUE_OBJECT && value.pObj && value.pObj->m_kind == OBJECT_KIND_EFFECT_INSTANCE;
}

EffectInstance* EffectsManager::GetEffectFromRValue(const RValue& value) {
    return IsRValueAnEffect(value) ? static_cast<EffectInstance*>(value.pObj) : nullptr;
}

void EffectsManager::ApplyLayerEnableFlags(rooms::CRoom* room) {
    if (!room) return;
    // Until this runs, a change to m_effectToBeEnabled has no effect on m_effectEnabled.
    for (rooms::CLayer* l = room->m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext) l->m_effectEnabled = l->m_effectToBeEnabled;
}

void EffectsManager::Clear() { m_infos.clear(); }
