#pragma once
// Script strings: texts shared between values through a small
// reference-counted holder, the setters that put a text into a value,
// concatenation, the text helpers the whole runtime uses, the growable string
// builder and the string nursery (short-lived texts valid until the next
// frame starts).
//
// Holder rules:
//  S1. A null holder, a holder with a null text and a holder with an empty
//      text all read as the empty text.
//  S2. Bit 31 of the size marks a constant text owned by someone else; the
//      holder never frees it.
//  S3. The reference count is atomic: any thread may copy and release string
//      values. The holder and (unless S2) its text are freed by the release
//      that brings the count to zero.
// The holder itself is declared in value.h, so that copies inline.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/script/value/value.h"

class VXRValue;

// The value lock: a recursive mutex that guards what the runtime shares with
// the collector's free thread besides string counts (which are atomic, S3).
// Start-up makes it (CREATE_RVALUE_MUTEX) before the game is loaded; a lock
// taken earlier makes it then.
void CREATE_RVALUE_MUTEX();
void LOCK_RVALUE_MUTEX();
void UNLOCK_RVALUE_MUTEX();

// Text of a string value; "" for a null holder or null text (S1). Values of
// other kinds give null.
inline const char* RValueText(const RValue* v) {
    if ((v->kind & KIND_MASK) != VALUE_STRING) return nullptr;
    const RefString* s = v->pRefString;
    return (s != nullptr && s->m_thing != nullptr) ? s->m_thing : "";
}

// Setters: all give kind 1 (see string.cpp for which release the old value).
void VXCreateString(RValue* v, const char* text);
void VXSetString(RValue* v, const char* text);
void VXConstString(RValue* v, const char* text);
void VXCreateString(RValue* v, RefString* holder);
void VXSetString(RValue* v, RefString* holder);
// Releases the value and makes it a new string holding a copy of the bytes
// (which may belong to the old value); zero bytes are copied as they are.
void VXCreateString(RValue* v, std::string_view bytes);
// The same taking over `text`: n bytes and a terminating zero from the
// memory manager, freed with the holder.
void VXCreateStringTaken(RValue* v, char* text, size_t n);

// left = left text + right text (both string values).
void VXKVL_AddString(RValue& left, const RValue& right);
// New allocation holding a followed by b (VXFree it); null when both null.
char* VXKVL_AddString(const char* a, const char* b);

char* VXStrDup(const char* text);
size_t VXstrnlen(const char* text, size_t n);
void* VXAlloc(int size);
void* VXRealloc(void* p, int size);
void VXFree(const void* p);
void VXStrFree(const char* text);

// Growable text; grows by half.
class VXStrBuilder {
public:
    char* buffer = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;  // bytes in use, not counting the terminating zero

    VXStrBuilder() = default;
    VXStrBuilder(const VXStrBuilder&) = delete;
    VXStrBuilder& operator=(const VXStrBuilder&) = delete;
    ~VXStrBuilder();

    // Makes room for n more bytes plus the terminator; returns buffer + length.
    char* ensureSpace(int n);
    VXStrBuilder& operator<<(const char* text);
    VXStrBuilder& operator<<(const RValue& value);
    // Hands out the built text and resets the length to 0. The text stays
    // owned by the builder: valid until the next append or its destruction
    // ("" when nothing was built).
    const char* take();
};

// The string nursery (one per process).
void* NurseryAlloc(int len);
void NurseryFree(void* p);
void NurseryReset();
void NurseryCheck();

// Observers for diagnostics and tests.
struct NurseryStats {
    int64_t mainSize;        // bytes in the main block
    int64_t targetSize;      // what the main block becomes at the next reset
    int64_t freeBytes;       // free bytes in the current block
    int32_t overflowBlocks;  // blocks taken since the last reset
};
NurseryStats NurseryGetStats();
