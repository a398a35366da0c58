// The effects manager and effect instances.
#include "runtime/effects/effects_manager.h"

#include <climits>
#include <cstring>
#include <functional>

#include "runtime/core/console.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/effects/filter_host.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_image.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/user_shaders.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

// Turns effect names into live instances, attaches them to room layers and runs their methods by
// room. A name leads to a cached description, the description to a host object (a shader filter or
// a constructed script struct), and an EffectInstance ties the two together and is stored in the
// layer. Init must run first for script effects, since it makes the owner instance they are
// constructed with. Stepping advances a frame counter that also decides when released temporary
// surfaces are freed. Clean drops instances and surfaces but keeps the descriptions, which
// FreeGameData clears.
EffectsManager g_EffectsManager;

namespace {

int32_t g_lastEffectID = 0;

// Undefined counts as set; this rejects just null pointers and unset cells.
bool IsSetValue(const RValue* v) { return v != nullptr && (v->kind & KIND_MASK) != VALUE_UNSET; }

// Overwrites without releasing, so it is meant for cells that hold nothing yet. Used on a live
// string or array it would lose the reference.
void Undefined(RValue* v) {
    v->kind = VALUE_UNDEFINED;
    v->v64 = 0;
}

// Element i of typed values as a script value.
void TypedValue(RValue* out, int type, int i, const double* numbers, const std::string* texts) {
    // Sampler names are looked up when the value is applied, not when the description is read, so
    // the sprite has to be known by then. Bools become the integers 0 and 1.
    switch (type) {
    case EFFECT_PARAM_FLOAT:
        VXSetReal(out, numbers[i]);
        break;
    case EFFECT_PARAM_INT:
        VXSetInt32(out, int32_t(numbers[i]));
        break;
    case EFFECT_PARAM_BOOL:
        VXSetInt32(out, numbers[i] != 0 ? 1 : 0);
        break;
    case EFFECT_PARAM_SAMPLER:
        VXSetInt32(out, Sprite_Find(texts[i].c_str()));
        break;
    default:
        VXSetReal(out, 0);
        break;
    }
}

// The script effect's "@@Dispose@@": its "cleanup" method.
void F_Effect_dispose(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    VXSetReal(&result, 0);
    CallObjectFunc(reinterpret_cast<VXObjectBase*>(self), "cleanup", 0, nullptr);
}

bool NamesEffectLayer(const char* name) {
    return name && (std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "filter_", 7) == 0);
}

void ForEffectLayers(rooms::CRoom* room, const std::function<void(rooms::CLayer*)>& visit) {
    // Layers are looked up again by id at their turn, so one that an earlier visit removed is
    // skipped instead of being reached through a stale pointer.
    const std::vector<int32_t> ids = room->m_effectLayerIDs;  // a hook may change the list
    for (int32_t id : ids)
        if (rooms::CLayer* layer = rooms::CLayerManager::GetLayerFromID(room, id)) visit(layer);
}

rooms::CRoom* RoomOrRunning(rooms::CRoom* room) { return room ? room : static_cast<rooms::CRoom*>(rooms::Run_Room); }

}  // namespace

int32_t GetNextEffectID() {
    // Ids start at 1 and go back to 0 after INT32_MAX, which avoids signed overflow and keeps them
    // from turning negative.
    g_lastEffectID = g_lastEffectID == INT32_MAX ? 0 : g_lastEffectID + 1;
    return g_lastEffectID;
}

RValue* GetObjectVar(VXObjectBase* object, const char* name, bool* found) {
    // Hands out the object's own cell, not a copy, so writing through it changes the object. A
    // null object or name counts as not found.
    RValue* v = object && name ? object->FindValue(name) : nullptr;
    if (found) *found = v != nullptr;
    return v;
}

void GetObjectVar(RValue* result, VXObjectBase* object, const char* name) {
    // The result must hold nothing on entry, as it is overwritten here without a release. It stays
    // undefined when either built-in is not registered or the variable does not exist.
    Undefined(result);
    int exists = -1, get = -1;
    if (!object || !name || !Code_Function_Find("variable_instance_exists", &exists) ||
        !Code_Function_Find("variable_instance_get", &get))
        return;
    RValue args[2]{};  // the setters release what a cell held
    VXSetObject(&args[0], object);
    VXCreateString(&args[1], name);
    CInstance* self = g_EffectsManager.OwnerInstance();
    RValue found;
    Undefined(&found);
    the_functions[exists].f_routine(found, self, self, 2, args);
    // The getter runs only after the existence test has said yes, so a missing variable gives
    // undefined and the getter is not asked for it.
    if (BOOL_RValue(&found)) the_functions[get].f_routine(*result, self, self, 2, args);
    FREE_RValue(&found);
    FREE_RValue(&args[1]);
    FREE_RValue(&args[0]);
}

const char* GetObjectString(VXObjectBase* object, const char* name, const char* fallback, bool* found) {
    const RValue* v = GetObjectVar(object, name, found);
    // The fallback stands in for a missing member only. A member that is present is converted,
    // whatever its type.
    return v ? VXGetString(v, 0) : fallback;
}

int32_t GetObjectInt(VXObjectBase* object, const char* name, int32_t fallback, bool* found) {
    const RValue* v = GetObjectVar(object, name, found);
    return v ? VXGetInt32(v, 0) : fallback;
}

float GetObjectFloat(VXObjectBase* object, const char* name, float fallback, bool* found) {
    const RValue* v = GetObjectVar(object, name, found);
    return v ? VXGetFloat(v, 0) : fallback;
}

RefDynamicArrayOfRValue* GetObjectArray(VXObjectBase* object, const char* name, bool* found) {
    const RValue* v = GetObjectVar(object, name, found);
    // A member of another type gives null while *found is true, so a caller can tell a wrong type
    // from a missing member.
    return v && (v->kind & KIND_MASK) == VALUE_ARRAY ? v->pRefArray : nullptr;
}

void CallObjectFunc(VXObjectBase* object, const char* name, int argc, RValue* args) {
    const RValue* member = GetObjectVar(object, name);
    // A missing or uncallable member is skipped silently, which lets an effect define just the
    // hooks it needs, such as "step" without "cleanup".
    if (member == nullptr || !RValue_IsCallable(member)) return;
    // The call may replace the member: hold the method apart.
    RValue method, result;
    Undefined(&method);
    Undefined(&result);
    COPY_RValue(&method, member);
    Call_RValue(object, &result, &method, argc, args);
    FREE_RValue(&result);
    FREE_RValue(&method);
}

// ---------------------------------------------------------------------------
// Effect instances
// ---------------------------------------------------------------------------

EffectInstance::EffectInstance(VXObjectBase* host, std::shared_ptr<const EffectInfo> info)
    : VXObjectBase(0, int(VALUE_UNSET)), m_id(GetNextEffectID()), m_pHost(host), m_pInfo(std::move(info)) {
    m_kind = OBJECT_KIND_EFFECT_INSTANCE;
    RegisterNew();
    if (m_pHost) DeterminePotentialRoot(this, m_pHost);
}

EffectInstance::~EffectInstance() = default;

const EffectParameterInfo* EffectInstance::Declared(const char* name) const {
    if (!name) return nullptr;
    // Parameters without a name can't match, and with duplicate names the first one wins.
    for (const EffectParameterInfo& p : m_pInfo->params)
        if (p.name && *p.name == name) return &p;
    return nullptr;
}

void EffectInstance::SetParam(const char* name, int type, int count, const double* numbers, const std::string* texts) {
    if (!name || !m_pHost || (!numbers && !texts)) return;
    // Samplers need texts and the numeric types need numbers. An unknown type passes with either
    // pointer, since its values are not read.
    if (type == EFFECT_PARAM_SAMPLER ? !texts : (type >= EFFECT_PARAM_FLOAT && type <= EFFECT_PARAM_BOOL && !numbers))
        return;
    RValue value;
    Undefined(&value);
    const bool known = type >= EFFECT_PARAM_FLOAT && type <= EFFECT_PARAM_SAMPLER;
    // A count of 2 or more makes an array; anything lower takes the single value path, which reads
    // element 0 for a known type, so the caller must supply at least one entry. An unknown type
    // gives an array of zeros, or undefined for a single value.
    if (count >= 2) {
        RefDynamicArrayOfRValue* array = NewScriptArray(count);
        for (int i = 0; i < count; ++i) {
            FREE_RValue(&array->m_Array[i]);
            if (known)
                TypedValue(&array->m_Array[i], type, i, numbers, texts);
            else
                VXSetReal(&array->m_Array[i], 0);
        }
        VXSetArray(&value, array);
    } else if (known) {
        TypedValue(&value, type, 0, numbers, texts);
    }
    m_pHost->Add(name, value, 0);
    FREE_RValue(&value);
}

void EffectInstance::SetDefaultValues() {
    for (const EffectParameterInfo& p : m_pInfo->params) {
        // Present defaults imply a count of at least 1, so SetParam has an element 0 to read.
        // Parameters without defaults leave the host's members alone.
        if (!p.name || !p.defaults.present) continue;
        SetParam(p.name->c_str(), p.type, p.ValueCount(), p.defaults.numbers.data(), p.defaults.texts.data());
    }
}

RValue* EffectInstance::GetVar(const char* name) { return GetObjectVar(m_pHost, name); }

RValue* EffectInstance::GetParamVar(const char* name) {
    // Limited to declared parameters, because FindOrAllocValue may create the member on the host.
    // GetVar has no such limit but does not create anything.
    if (!m_pHost || !Declared(name)) return nullptr;
    return m_pHost->FindOrAllocValue(name);
}

VXObjectBase* EffectInstance::GetParamVars() {
    if (!m_pHost || m_pInfo->params.empty()) return nullptr;
    RValue made;
    JS_StandardBuiltInObjectConstructor(made, nullptr, nullptr, 0, nullptr);
    // Builds a separate struct holding the current parameter values, so adding or replacing
    // members on it does not touch the host; SetParamVars takes such a struct back.
    VXObjectBase* values = made.pObj;
    values->m_pClass = "EffectParameterObject";
    // The new prototype is chained to the object's former one, so that must be read here, before
    // the next line replaces it.
    VXObjectBase* proto = JS_NewPrototypeObject("[[EffectParameterObject]]", values->m_pPrototype);
    values->m_pPrototype = proto;
    DeterminePotentialRoot(values, proto);
    for (const EffectParameterInfo& p : m_pInfo->params) {
        if (!p.name) continue;
        const RValue* v = m_pHost->FindOrAllocValue(p.name->c_str());
        RValue copy;
        Undefined(&copy);
        // A host member that is still unset is reported as undefined.
        if (IsSetValue(v)) COPY_RValue(&copy, v);
        values->Add(p.name->c_str(), copy, 0);
        FREE_RValue(&copy);
    }
    return values;
}

bool EffectInstance::GetParamNames(RValue* result) {
    if (!m_pHost || m_pInfo->params.empty()) return false;
    const int n = int(m_pInfo->params.size());
    RefDynamicArrayOfRValue* names = NewScriptArray(n);
    for (int i = 0; i < n; ++i) {
        FREE_RValue(&names->m_Array[i]);
        // A nameless parameter gets an empty text instead of being left out, so position i in the
        // array stays parameter i of the description.
        const auto& name = m_pInfo->params[size_t(i)].name;
        VXCreateString(&names->m_Array[i], name ? name->c_str() : "");
    }
    FREE_RValue(result);
    VXSetArray(result, names);
    return true;
}

bool EffectInstance::SetParamVar(const char* name, const RValue* value) {
    if (!m_pHost || !value || !Declared(name)) return false;
    // The value is stored as given, with no conversion to the declared type and no check against
    // the bounds.
    m_pHost->Add(name, *value, 0);
    return true;
}

bool EffectInstance::SetParamVars(VXObjectBase* values) {
    if (!m_pHost || !values || m_pInfo->params.empty()) return false;
    for (const EffectParameterInfo& p : m_pInfo->params) {
        if (!p.name) continue;
        // The description drives the loop, so undeclared members of the struct are ignored, and
        // declared ones it lacks keep their host values. An explicit undefined does overwrite. The
        // result is true even if nothing matched.
        const RValue* v = values->FindValue(p.name->c_str());
        if (IsSetValue(v)) m_pHost->Add(p.name->c_str(), *v, 0);
    }
    return true;
}

bool EffectInstance::Mark4GC(uint32_t* marks, int count) {
    // When the base class returns false the host is not queued. Otherwise it is added to the
    // references to mark, because this instance may be what keeps it reachable.
    if (!VXObjectBase::Mark4GC(marks, count)) return false;
    if (m_pHost) AddGCRefObj(m_pHost, false, this);
    return true;
}

void EffectInstance::PreFree() {
    // The pointer is dropped without freeing the host, which is a collected object in its own
    // right. The parameter methods test for null and then do nothing.
    m_pHost = nullptr;
    VXObjectBase::PreFree();
}

// ---------------------------------------------------------------------------
// Descriptions
// ---------------------------------------------------------------------------

std::shared_ptr<const EffectInfo> EffectsManager::GetEffectInfo(const char* name) {
    const std::string key = name ? name : "";
    // The first lookup of a name settles its description. A "<name>_info" global that is set or
    // changed later has no effect until AddEffectInfo replaces the entry or FreeGameData empties
    // the table.
    if (auto it = m_infos.find(key); it != m_infos.end()) return it->second;
    auto info = std::make_shared<EffectInfo>();
    // Kept first: a description that raises an error while it is read stays
    // in the table, empty.
    m_infos[key] = info;
    // For the name "_filter_blur" this looks for a global called "_filter_blur_info". Without one,
    // or with an unset one, the naming rules apply.
    const std::string global = key + "_info";
    const int slot = g_pGlobal ? Code_Variable_Find_Slot_From_Local_Name(global.c_str()) : -1;
    const RValue* value = slot >= 0 ? g_pGlobal->InternalReadVXVar(slot) : nullptr;
    if (IsSetValue(value)) {
        const char* text = VXGetString(value, 0);
        dbg_csol->Output("Info string found for filter/effect \"%s\":\n%s\n", key.c_str(), text ? text : "");
        info->SetupFromJson(text);
    } else {
        info->SetupFromName(key.c_str());
    }
    return info;
}

void EffectsManager::AddEffectInfo(const char* name, const char* json) {
    auto info = std::make_shared<EffectInfo>();
    // Replaces an earlier entry of the same name. Instances already made keep the description they
    // were built with.
    m_infos[name ? name : ""] = info;
    info->SetupFromJson(json);
}

int EffectDefs_Load(const uint8_t* chunk, size_t length, const uint8_t* base, size_t imageLength, std::string* error) {
    std::vector<EffectDefRecord> records;
    // All records are parsed before the first is added, so a damaged chunk adds none. Where a name
    // occurs twice the later record wins, though both are counted in the result.
    if (!EffectDefs_Parse(chunk, length, base, imageLength, &records, error)) return -1;
    for (const EffectDefRecord& r : records) g_EffectsManager.AddEffectInfo(r.name.c_str(), r.json.c_str());
    return int(records.size());
}

// ---------------------------------------------------------------------------
// Instances
// ---------------------------------------------------------------------------

bool EffectsManager::IsRValueAnEffect(const RValue& value) { return InstanceFromRValue(value) != nullptr; }

EffectInstance* EffectsManager::InstanceFromRValue(const RValue& value) {
    // The kind test is what makes the cast valid; other objects, plain values and null objects
    // give nullptr.
    if ((value.kind & KIND_MASK) != VALUE_OBJECT || !value.pObj || value.pObj->m_kind != OBJECT_KIND_EFFECT_INSTANCE)
        return nullptr;
    return static_cast<EffectInstance*>(value.pObj);
}

VXObjectBase* EffectsManager::GetEffectFromRValue(const RValue& value) {
    EffectInstance* effect = InstanceFromRValue(value);
    return effect ? effect->Host() : nullptr;
}

EffectInstance* EffectsManager::CreateNewEffectInstance(const char* name, bool) {
    if (!name) return nullptr;
    std::shared_ptr<const EffectInfo> info = GetEffectInfo(name);
    // Covers descriptions that failed to parse, have an unknown type, or lack the name or script
    // name that would give a target.
    if (!info->targetName) return nullptr;
    VXObjectBase* host = nullptr;
    if (info->kind == EFFECT_KIND_FILTER) {
        const int shader = Shader_Find(info->targetName->c_str());
        if (shader < 0 || !GetShader(shader)) return nullptr;
        host = new FilterHost(GetShader(shader), info);
    } else if (info->kind == EFFECT_KIND_EFFECT) {
        const int script = gamedata::Script_Find_Id(info->targetName->c_str());
        if (script < 0) return nullptr;
        RValue made, arg;
        Undefined(&made);
        Undefined(&arg);  // VXSetReal frees what the value held
        VXSetReal(&arg, script);
        // The constructor script runs here with the manager's owner instance as self. A result
        // that is not a struct is released and no effect is made.
        F_JSNewKVLObject(made, ownerInstance, nullptr, 1, &arg);
        if ((made.kind & KIND_MASK) != VALUE_OBJECT || !made.pObj || made.pObj->m_kind != OBJECT_KIND_STRUCT) {
            FREE_RValue(&made);
            return nullptr;
        }
        host = made.pObj;
        // Hooks the struct's "cleanup" method to disposal through F_Effect_dispose, so a script
        // effect can release what it holds.
        host->Add("@@Dispose@@", static_cast<VXObjectBase*>(JS_SetupFunction(F_Effect_dispose, 0, false)), 0);
    } else {
        return nullptr;
    }
    auto* effect = new EffectInstance(host, info);
    // Defaults are applied after the host exists, so for a script effect they overwrite what its
    // constructor put in members of the same names.
    effect->SetDefaultValues();
    host->Add(kSingleLayerMember, int(0), 0);
    return effect;
}

// ---------------------------------------------------------------------------
// Start, step and end
// ---------------------------------------------------------------------------

void EffectsManager::Init() {
    if (m_initialised) return;
    if (ownerInstance) {
        RemoveGlobalObject(ownerInstance);
        ownerInstance = nullptr;
    }
    // The owner has to exist before SetupEffectInfo, which constructs the script effects of the
    // rooms and passes it to them as self. m_initialised is set last, and Clean resets it so that
    // Init can run again.
    ownerInstance = new CInstance(0, 0, 0, gamedata::g_DummyObjectIndex, false);
    AddGlobalObject(ownerInstance);
    SetupEffectInfo();
    m_initialised = true;
}

void EffectsManager::SetupEffectInfo() {
    for (int i = 0; i < rooms::Room_Number(); ++i) {
        rooms::CRoom* room = rooms::Room_Data(i);
        if (!room) continue;
        for (rooms::CLayer* layer = room->m_Layers.m_Layers.m_pFirst; layer; layer = layer->m_pNext) {
            if (layer->m_pEffectInfo) {
                SetupLayerEffect(room, layer);
            } else if (NamesEffectLayer(layer->m_pName)) {
                // The result is not used; the call puts the description in the table. A layer
                // named "effect_rain" stands for the effect "_effect_rain".
                GetEffectInfo((std::string("_") + layer->m_pName).c_str());
                SetupLayerEffect(room, layer);
            }
        }
    }
}

void EffectsManager::SetupLayerEffect(rooms::CRoom* room, rooms::CLayer* layer) {
    if (!room || !layer) return;
    // Zeroed because VXSetObject releases what the cell held before.
    RValue value{};
    // A stored description takes precedence over the layer's name. This branch does not look at an
    // effect already on the layer: it makes a new instance and sets it in place of the old one.
    if (const rooms::CLayerEffectInfo* stored = layer->m_pEffectInfo) {
        EffectInstance* effect = CreateNewEffectInstance(stored->m_pEffectName, false);
        if (!effect) return;
        VXSetObject(&value, effect);
        layer->SetEffect(value);
        room->AddEffectLayerID(layer->m_id);
        for (int i = 0; i < stored->m_numParams; ++i) {
            const rooms::CLayerEffectInfo::SParam& p = stored->m_pParams[i];
            // A negative count is treated as 0, so it can't turn into a huge vector size.
            std::vector<double> numbers(size_t(p.m_count > 0 ? p.m_count : 0));
            std::vector<std::string> texts(numbers.size());
            for (size_t k = 0; k < numbers.size(); ++k) {
                // The raw values are laid out by type: 4 bytes for a float or int, one byte for a
                // bool, one text pointer for a sampler. Unknown types keep the zeros from the
                // vector.
                switch (p.m_type) {
                case EFFECT_PARAM_FLOAT:
                    numbers[k] = static_cast<const float*>(p.m_pValues)[k];
                    break;
                case EFFECT_PARAM_INT:
                    numbers[k] = static_cast<const int32_t*>(p.m_pValues)[k];
                    break;
                case EFFECT_PARAM_BOOL:
                    numbers[k] = static_cast<const uint8_t*>(p.m_pValues)[k];
                    break;
                case EFFECT_PARAM_SAMPLER: {
                    const char* t = static_cast<char* const*>(p.m_pValues)[k];
                    texts[k] = t ? t : "";
                    break;
                }
                default:
                    break;
                }
            }
            if (numbers.empty()) {
                numbers.push_back(0);
                texts.emplace_back();
                if (p.m_count <= 0) continue;  // no values: nothing to apply
            }
            // Stored values go on top of the defaults that CreateNewEffectInstance has already
            // applied. Both vectors have m_count entries here, so SetParam gets valid pointers for
            // either kind.
            effect->SetParam(p.m_pName, p.m_type, p.m_count, numbers.data(), texts.data());
        }
        // Written after the parameters, so it replaces the 0 set at creation and any parameter of
        // the same name.
        effect->Host()->Add(kSingleLayerMember, int(stored->m_bSingleLayerOnly ? 1 : 0), 0);
        return;
    }
    // Unlike the stored case, a layer that already holds an effect is left as it is, so running
    // the setup again does not replace it.
    if (!NamesEffectLayer(layer->m_pName) || (layer->m_effect.kind & KIND_MASK) != VALUE_UNDEFINED) return;
    EffectInstance* effect = CreateNewEffectInstance((std::string("_") + layer->m_pName).c_str(), false);
    if (!effect) return;
    VXSetObject(&value, effect);
    layer->SetEffect(value);
    room->AddEffectLayerID(layer->m_id);
    effect->Host()->Add(kSingleLayerMember, int(0), 0);
}

void EffectsManager::SetupRoomEffects(rooms::CRoom* room) {
    room = RoomOrRunning(room);
    if (!room) return;
    for (rooms::CLayer* layer = room->m_Layers.m_Layers.m_pFirst; layer; layer = layer->m_pNext)
        SetupLayerEffect(room, layer);
}

void EffectsManager::StepEffectsForRoom(rooms::CRoom* room) {
    room = RoomOrRunning(room);
    if (!room) return;
    ForEffectLayers(room, [this](rooms::CLayer* layer) {
        // A requested change of the enabled state takes hold here, once per step and for hidden
        // layers too, so it can't flip while the effects are being stepped.
        layer->m_effectEnabled = layer->m_effectToBeEnabled;
        if (!layer->m_visible || !layer->m_effectEnabled) return;
        EffectInstance* effect = InstanceFromRValue(layer->m_effect);
        // Layers can share one instance. The frame mark makes it step once, for the first visible
        // and enabled layer that reaches it.
        if (!effect || effect->m_lastStepFrame == m_frameCounter) return;
        if (effect->Host()) CallObjectFunc(effect->Host(), "step", 0, nullptr);
        effect->m_lastStepFrame = m_frameCounter;
    });
    // Runs before the counter moves on, so a surface released in this frame has age 0 and is kept.
    CleanupOldTempSurfaces();
    ++m_frameCounter;
}

void EffectsManager::ExecuteEffectEventsForRoom(const char* method, rooms::CRoom* room, bool visibleOnly) {
    room = RoomOrRunning(room);
    if (!room || !method) return;
    ForEffectLayers(room, [&](rooms::CLayer* layer) {
        // The enabled state is not tested here, and there is no frame mark: an instance shared by
        // two layers has the method called twice.
        if (visibleOnly && !layer->m_visible) return;
        if (VXObjectBase* host = GetEffectFromRValue(layer->m_effect)) CallObjectFunc(host, method, 0, nullptr);
    });
}

void EffectsManager::Clean() {
    // Rooms let go of their effects while the owner instance still exists.
    ClearEffectsFromRooms();
    if (ownerInstance) {
        RemoveGlobalObject(ownerInstance);
        ownerInstance = nullptr;
    }
    // Surfaces are freed even if still marked in use. Those that were already destroyed elsewhere
    // are only dropped from the list.
    for (const TempSurface& t : m_tempSurfaces)
        if (GR_Surface_Exists(t.surface)) GR_Surface_Free(t.surface, false);
    m_tempSurfaces.clear();
    m_tempSurfaces.shrink_to_fit();
    m_initialised = false;
}

void EffectsManager::FreeGameData() {
    Clean();
    m_infos.clear();
}

void EffectsManager::ClearEffectsFromRooms() {
    for (int i = 0; i < rooms::Room_Number(); ++i)
        if (rooms::CRoom* room = rooms::Room_Data(i)) CleanRoomEffects(room);
}

void EffectsManager::CleanRoomEffects(rooms::CRoom* room) {
    room = RoomOrRunning(room);
    if (!room) return;
    RValue none;
    Undefined(&none);
    ForEffectLayers(room, [&](rooms::CLayer* layer) { layer->SetEffect(none); });
    // The id list is emptied after the visit, because ForEffectLayers finds the layers through it.
    room->ClearEffectLayerIDs();
}

void EffectsManager::CleanLayerEffect(rooms::CRoom* room, rooms::CLayer* layer) {
    room = RoomOrRunning(room);
    if (!room || !layer) return;
    RValue none;
    Undefined(&none);
    // The layer's id stays in the room's list. Later visits find an undefined effect there, get no
    // instance from it and pass on.
    layer->SetEffect(none);
}

// ---------------------------------------------------------------------------
// Temporary surfaces
// ---------------------------------------------------------------------------

int EffectsManager::AcquireTempSurface(int width, int height) {
    for (TempSurface& t : m_tempSurfaces) {
        // A pooled surface is reused only at exactly the same size and if it still exists. Its old
        // contents are not cleared here, so the user has to draw over them.
        if (!t.inUse && t.width == width && t.height == height && GR_Surface_Exists(t.surface)) {
            t.inUse = true;
            return t.surface;
        }
    }
    TempSurface t;
    t.width = width;
    t.height = height;
    t.surface = GR_Surface_Create(width, height, -1, 6);
    t.inUse = true;
    t.releaseFrame = -1;
    m_tempSurfaces.push_back(t);
    return t.surface;
}

void EffectsManager::ReleaseTempSurface(int surface) {
    for (TempSurface& t : m_tempSurfaces) {
        if (t.surface != surface) continue;
        if (t.inUse) {
            // The surface goes back to the pool rather than being freed, and the frame noted here
            // starts its waiting time. An id that is not in the list is ignored without a message.
            t.inUse = false;
            t.releaseFrame = m_frameCounter;
        } else {
            dbg_csol->Output("Trying to release temp surface %d which isn't in use\n", surface);
        }
    }
}

void EffectsManager::CleanupOldTempSurfaces() {
    size_t i = 0;
    while (i < m_tempSurfaces.size()) {
        TempSurface& t = m_tempSurfaces[i];
        const bool exists = GR_Surface_Exists(t.surface);
        // A surface released in frame 10 is kept by the cleanups of frames 10 and 11 and freed in
        // frame 12, where the difference is 2. One that is acquired every frame is therefore not
        // recreated.
        const bool keep = exists && (t.inUse || int64_t(m_frameCounter) - t.releaseFrame <= 1);
        if (keep) {
            ++i;
            continue;
        }
        if (exists) GR_Surface_Free(t.surface, false);
        // The last entry fills the gap and i stays put, so the moved entry is examined next. The
        // order of the list is not kept.
        t = m_tempSurfaces.back();
        m_tempSurfaces.pop_back();
    }
}

// ---------------------------------------------------------------------------
// The data file
// ---------------------------------------------------------------------------

namespace {

void LoadEffectChunk(const gamedata::ImageView& im, uint32_t payload, uint32_t length) {
    std::string error;
    // The payload offset is turned into a pointer for the reader, and a chunk it rejects is
    // reported through the image at that same offset.
    if (EffectDefs_Load(im.Base() + payload, length, im.Base(), im.Length(), &error) < 0) im.Fail(payload, error);
}

}  // namespace

void InstallEffectDataServices() {
    // Has to be installed before a data file is loaded for its effect chunk to reach
    // LoadEffectChunk. The free hook undoes both the instances and the descriptions.
    gamedata::g_EffectDataServices.load = LoadEffectChunk;
    gamedata::g_EffectDataServices.free = [] { g_EffectsManager.FreeGameData(); };
}
