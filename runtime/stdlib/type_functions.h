#pragma once
// Type built-ins: kind tests, NaN and infinity tests, the conversions real,
// bool, int64 and ptr, typeof, instanceof and is_instanceof, handle_parse
// with the liveness rule of typed references (ValidateHandle), and weak
// references.
//
//  T1. "Whole kind word" tests (is_real, is_string, ...) fail for a value
//      carrying an upper mark (bits 24-31, set by the data structures);
//      is_numeric and is_handle look at the low 24 bits only.
//  T2. ValidateHandle never raises: it answers whether an index is
//      acceptable for a reference tag. Counts have no lower bound, so a
//      negative index passes every count test.
#include <cstdint>

#include "runtime/script/value/value.h"

// The area's rows come in two runs because the Math family's table
// (InitMathFunctions) puts "string" and "@@string@@" between them:
// is_real .. is_infinity, real, bool ...
void InitTypeTestFunctions();
// ... then int64, ptr, handle_parse, typeof, instanceof, is_instanceof,
// weak_ref_create, weak_ref_alive, weak_ref_any_alive.
void InitTypeConversionFunctions();
// Both runs back to back, for callers that want this area alone.
void InitTypeFunctions();

// Whether `index` is acceptable for a typed reference of `tag` (T2).
bool ValidateHandle(int tag, int index);
// Argument n read with VXGetReal while errors are suppressed; the runtime's
// error flags are restored afterwards (NaN-free callers get 0 on failure).
double VXGetRealNoErr(const RValue* args, int n);
// The is_nan rule for one value.
bool IsNan(const RValue* value);

// Services of layers not built yet that handle_parse and ValidateHandle
// consult. Stand-in seam: a null hook means the service has nothing (no
// asset, no structure, no instance issued, a count of 0). Asset names come
// from the conversions' resourceName hook (conversion.h).
struct SVXHandleServices {
    // Index of the asset of any kind named `name` (ResourceGetTypeIndex), or -1.
    int (*resourceTypeIndex)(const char* name) = nullptr;
    // ds_exists for a structure kind (1 map, 2 list, 3 stack, 4 queue,
    // 5 grid, 6 priority).
    bool (*dsExists)(int index, int kind) = nullptr;
    // Highest instance id issued so far (below 100000 when none).
    int (*highestInstanceId)() = nullptr;
    int (*debugRefCapacity)() = nullptr;
    int (*particleSystemCount)() = nullptr;
    int (*particleTypeCount)() = nullptr;
    int (*vertexBufferCount)() = nullptr;
    int (*vertexFormatCount)() = nullptr;
    int (*surfaceIdCount)() = nullptr;
    bool (*timeSourceExists)(int index) = nullptr;
};
extern SVXHandleServices g_HandleServices;

void F_IsReal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsNumeric(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsBool(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsUndefined(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsInt32(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsInt64(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsPtr(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsStruct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsMethod(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsCallable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsHandle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsNaN(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsInf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Real(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Bool(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Int64(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Ptr(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Handle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Typeof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Instanceof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsInstanceof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WeakRefCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WeakRefAlive(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WeakRefAnyAlive(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
