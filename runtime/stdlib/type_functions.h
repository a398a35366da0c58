#pragma once
// Type built-ins: kind tests, NaN and infinity tests, the conversions real,
// bool, int64 and ptr, typeof, instanceof and is_instanceof, handle_parse
// with the liveness rule of typed references (ValidateHandle), and weak
// references.
//
//  T1. "Whole kind word" tests (is_real, is_string, ...) fail for a value
//      carrying an upper mark (bits 24-31, set by the data structures);
//      is_numeric and is_handle look at the low 24 bits only.
//  T2. handle_parse and is_handle take a reference's liveness from
//      ValidateHandle (runtime/script/value/handles.h).
#include <cstdint>

#include "runtime/script/value/handles.h"
#include "runtime/script/value/value.h"

// The area's rows come in two runs because the Math family's table
// (runtime/run/builtin_registry_init.cpp) puts "string" and "@@string@@" between them:
// is_real .. is_infinity, real, bool ...
void InitTypeTestFunctions();
// ... then int64, ptr, handle_parse, typeof, instanceof, is_instanceof,
// weak_ref_create, weak_ref_alive, weak_ref_any_alive.
void InitTypeConversionFunctions();
// Both runs back to back, for callers that want this area alone.
void InitTypeFunctions();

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
