/*
 * Keeps script vertex buffers in client memory, in a slot table addressed by tagged references,
 * and draws them through the dynamic batch or, once frozen, from a GL buffer. Begin puts a record
 * into the writing state, the writers fill vertices at writePos, and End makes the format being
 * written the one that submission and the conversions look up. Debug writers check their arguments
 * and place each value at its element's offset, while the slow release path appends bytes and
 * counts values. The record's releaseLimit is shared by these paths: it is recomputed when data,
 * capacity, format or frozen state change, so that one comparison stands for all those conditions.
 * Script functions are registered with the debug set first, and Setup_VertexBufferFunctions swaps
 * either set in by name.
 */
#include "runtime/gfx/vertex_buffers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_graphics.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/texture_refs.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/gfx/vertex_formats.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"

// A null entry is a free slot, and the slot number is the index inside a script reference. Growing
// the table moves the array but not the records, so a Buffer_Vertex pointer outlives a growth
// while a pointer into the table does not.
Buffer_Vertex** g_VertexBuffers = nullptr;
// Counts slots, free ones included, so it is a bound for indices and not the number of live
// buffers.
int g_VertexBufferCount = 0;

namespace {

// Starting capacity only: the writers enlarge the data when the next vertex would not fit.
constexpr uint32_t kDefaultBufferBytes = 32768;
constexpr uint32_t kMinBufferBytes = 256;

// The buffer the debug writers found last, by its reference's payload (tag
// and index): a record stays where it is until its slot is freed, which
// forgets it.
struct SLastWritten {
    int64_t ref = 0;  // no reference has a zero tag
    Buffer_Vertex* buffer = nullptr;
};
SLastWritten g_LastWritten;

// A writer's arguments: the call's block, or (a pointer entry) the caller's
// argument pointers, none null. A read that converts gets the value at its
// own index in a block, so that it and its messages are the block's.
struct BlockArgs {
    static constexpr bool kReals = false;  // see PlainArgs
    const RValue* block;
    const RValue& operator[](int i) const { return block[i]; }
    template <class F>
    auto Convert(int i, F read) const {
        return read(block, i);
    }
};
// Only entry i of the block is filled, so `read` must look at no other index. Kept out of line so
// that the block array takes no stack in the writers that seldom convert.
template <class F>
[[gnu::cold, gnu::noinline]] auto ConvertPointed(RValue* const* pointers, int i, F read) {
    RValue block[vxcall::kFrameArgs];
    vxcall::CopyArgument(&block[i], pointers[i]);
    return read(block, i);
}
struct PointerArgs {
    static constexpr bool kReals = false;
    RValue* const* pointers;
    const RValue& operator[](int i) const { return *pointers[i]; }
    template <class F>
    auto Convert(int i, F read) const {
        return ConvertPointed(pointers, i, read);
    }
};
// The caller's argument pointers, every value after the first known to be
// real, read without converting: a value the inline reads don't take clears
// `plain` (and reads as zero), so that the caller hands the whole call to the
// full entry.
struct PlainArgs {
    // Lets the inline readers skip their kind test. That holds only because DebugWriteCommon has
    // already tested the kinds of all arguments after the first.
    static constexpr bool kReals = true;
    RValue* const* pointers;
    // Mutable because the readers take their arguments by const reference, yet a failed inline
    // read has to be recorded.
    mutable bool plain = true;
    const RValue& operator[](int i) const { return *pointers[i]; }
    template <class F>
    auto Convert(int, F read) const {
        plain = false;
        // The call inside decltype is not evaluated; it only names the type, whose zero value is
        // returned.
        return decltype(read(nullptr, 0)){};
    }
};

// A buffer reference (the common case) is read inline; the same results.
template <class A>
[[gnu::always_inline]] inline int ReadBuffer(const A& args, int i) {
    const RValue& v = args[i];
    // The payload carries the tag in its upper 32 bits and the index in its lower 32, so a
    // reference with the right tag and a low half of 5 gives index 5 without a call.
    if (KindOf(&v) == VALUE_REF && int32_t(uint64_t(v.v64) >> 32) == kVertexBufferRefTag) return int32_t(v.v64);
    return args.Convert(
        i, [](const RValue* block, int n) { return VXGetRef(block, n, kVertexBufferRefTag, 0, nullptr, true); });
}
// VXGetFloat, VXGetReal and VXGetInt32 with a real argument read inline.
template <class A>
[[gnu::always_inline]] inline float ReadFloat(const A& args, int i) {
    return A::kReals || KindOf(&args[i]) == VALUE_REAL ? float(args[i].val) : args.Convert(i, VXGetFloat);
}
template <class A>
[[gnu::always_inline]] inline double ReadReal(const A& args, int i) {
    return A::kReals || KindOf(&args[i]) == VALUE_REAL ? args[i].val : args.Convert(i, VXGetReal);
}
template <class A>
[[gnu::always_inline]] inline int32_t ReadInt32(const A& args, int i) {
    const RValue& v = args[i];
    if (A::kReals || KindOf(&v) == VALUE_REAL) {
#if defined(__SSE2__)
        // The truncation gives its "indefinite" INT32_MIN exactly when
        // |v| < 2^31 fails (NaN too).
        const int32_t n = _mm_cvttsd_si32(_mm_set_sd(v.val));
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2. The value -2147483648.0 also
        // yields INT32_MIN and so takes the converting path as well, which costs time but needs no
        // special case here.
        if (n != INT32_MIN) return n;
#else
        if (std::fabs(v.val) < 2147483648.0) return int32_t(v.val);
#endif
    }
    return args.Convert(i, VXGetInt32);
}
// VXGetUint32 of a real from 0 below 2^63: its whole part modulo 2^32.
template <class A>
[[gnu::always_inline]] inline uint32_t ReadUint32(const A& args, int i) {
    const RValue& v = args[i];
    // Going through int64_t keeps the narrowing defined: 4294967297.0 gives 1. Negative values and
    // NaN fail the comparisons and are left to VXGetUint32.
    if ((A::kReals || KindOf(&v) == VALUE_REAL) && v.val >= 0.0 && v.val < 9223372036854775808.0)
        return uint32_t(int64_t(v.val));
    return args.Convert(i, VXGetUint32);
}
int BufferArg(const RValue* args, int i) { return ReadBuffer(BlockArgs{args}, i); }
int FormatArg(RValue* args, int i) { return VXGetRef(args, i, kVertexFormatRefTag, 0, nullptr, true); }

Buffer_Vertex* Live(int index) { return GetBufferVertex(index); }
// A frozen buffer has given up its client data, so code that writes through `data` gets its record
// here and treats frozen like absent.
Buffer_Vertex* LiveUnfrozen(int index) {
    Buffer_Vertex* b = GetBufferVertex(index);
    return b != nullptr && b->frozen == 0 ? b : nullptr;
}

// Vertices whose bytes the data really holds (release writers may count
// vertices of other sizes than the format's).
int StoredVertices(const Buffer_Vertex* b, uint32_t stride) {
    // A zero stride would divide by zero, and a frozen buffer has null data; both count as nothing
    // stored. With a capacity of 100 and a stride of 24 the result is at most 4, even if
    // vertexCount says 10.
    if (stride == 0 || b->data == nullptr) return 0;
    return std::min<int64_t>(b->vertexCount, b->capacity / stride);
}

// Writing ended after a conversion or update.
void EndWriting(Buffer_Vertex* b, const VertexFormat* format) {
    // Clears the state of both writer kinds (writtenBits for debug, elementCounter for release).
    // formatId, writePos and vertexCount are left to the caller. With currentFormat null the
    // release limit becomes 0, which sends the fast writer entry to the checking one.
    b->writtenBits = 0;
    b->currentFormatId = -1;
    b->currentFormat = nullptr;
    b->currentElements = nullptr;
    b->elementCounter = 0;
    b->elementsPerVertex = uint32_t(format->elementCount);
    b->UpdateReleaseLimit();
}

// ---- writers -----------------------------------------------------------------------

// The checks of the debug writers; the buffer being written, or null after an error.
template <class A>
[[gnu::always_inline]] inline Buffer_Vertex* DebugTarget(int argc, int expected, const A& args) {
    // Tested before any argument is read, since a short call may not have the arguments the rest
    // would look at.
    if (argc != expected) {
        VXError("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    Buffer_Vertex* b = LiveUnfrozen(ReadBuffer(args, 0));
    if (b == nullptr) {
        VXError("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    // The id tells two cases apart: it is -1 when no writing is in progress, but it survives the
    // deletion of the format, which clears only the pointers tested next.
    if (b->currentFormatId == -1) {
        VXError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    if (b->currentFormat == nullptr) {  // deleted while this buffer was being written
        VXError("VERTEX BUILDER: vertex format invalid\n\n");
        return nullptr;
    }
    // Room is checked only at the start of a vertex and for the whole stride, so its later
    // elements need no check. With capacity 256, stride 24 and writePos 240, 264 bytes are needed
    // and the data grows to 256 + 128 + 24 = 408.
    if (b->writtenBits == 0 && b->capacity < uint64_t(b->writePos) + b->currentFormat->stride)
        b->Realloc(b->capacity + b->capacity / 2 + b->currentFormat->stride);
    return b;
}

// Places one element of a debug writer (usage 0: by type only). Written in
// format order, the element is the one after those written: no search. The
// values (4 bytes each) are stored straight from registers; the fields the
// end of the vertex needs are read before the stores, which may alias them.
template <uint32_t Usage, uint32_t Type, class A, class... T>
[[gnu::always_inline]] inline void DebugWrite(int argc, int expected, const A& args, const char* name, T... values) {
    // Values are stored as 4-byte words, so together they must fill the element's type exactly;
    // otherwise the store would leave a gap or run into the next element.
    static_assert(4 * sizeof...(T) == VertexFormat::GetTypeSize(Type));
    Buffer_Vertex* b = DebugTarget(argc, expected, args);
    if (b == nullptr) return;
    const uint32_t allBits = b->currentFormat->elementBits;
    const uint32_t stride = b->currentStride;
    const uint32_t written = uint32_t(b->writtenBits);
    // The lowest clear bit is the next element in format order: written 0b011 gives 2.
    const uint32_t next = uint32_t(__builtin_ctz(~written));
    uint8_t* at = nullptr;
    uint32_t nowWritten = 0;
    if (next < b->elementsPerVertex) {
        const VertexElement& e = b->currentElements[next];
        if (e.type == Type && (Usage == 0 || e.usage == Usage)) {
            nowWritten = written | e.bit;
            b->writtenBits = int32_t(nowWritten);
            at = b->data + b->writePos + e.offset;
        }
    }
    if (at == nullptr) [[unlikely]] {
        // The search handles a value given out of format order. FindNextUsage sets the element's
        // bit itself, which is why writtenBits is read back afterwards. On null the error is
        // already raised and the vertex stays as it was.
        at = Usage != 0 ? b->FindNextUsage(Usage, Type, name) : b->FindNextType(Type);
        if (at == nullptr) return;
        nowWritten = uint32_t(b->writtenBits);
    }
    ((std::memcpy(at, &values, 4), at += 4), ...);
    // A vertex ends when all element bits are set, in whatever order they came. Until then
    // writePos stays at the vertex start, because the element offsets are relative to it.
    if (nowWritten == allBits) {
        b->writtenBits = 0;
        b->writePos += stride;
        ++b->vertexCount;
    }
}

// A pointer entry's call with another count or a null argument goes through
// a block, as the call would pass it.
[[gnu::noinline]] void CallWithBlock(TRoutine fn, RValue& result, CInstance* self, CInstance* other, int argc,
                                     RValue** args) {
    RValue block[vxcall::kFrameArgs];
    vxcall::CopyArguments(block, argc, args);
    fn(result, self, other, argc, block);
}
template <int Count>
[[gnu::always_inline]] inline bool AllGiven(RValue** args) {
    // `args` is tested before the fold reads through it. The fold uses & instead of &&, so all the
    // pointers are combined into a single result without a branch for each.
    return args != nullptr&& [&]<int... I>(std::integer_sequence<int, I...>) { return ((args[I] != nullptr) & ...); }
    (std::make_integer_sequence<int, Count>());
}

// The result of a writer: the real 0 (all of its bytes zero), in one store
// where vector registers allow (a call's stores are what its time goes on).
[[gnu::always_inline]] inline void SetResultZero(RValue& result) {
    static_assert(sizeof(RValue) == 16 && VALUE_REAL == 0);
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&result), _mm_setzero_si128());
#else
    result.val = 0;
    result.flags = 0;
    result.kind = VALUE_REAL;
#endif
}

// The common call of a debug writer's pointer entry, with no frame of its
// own: the right count of given arguments, real values, a buffer being
// written with room for a vertex (its release limit holds exactly then), and
// the next element in format order of the writer's kind. Anything else goes,
// with nothing changed, to the full entry, which checks, raises and warns
// (and, like every writer, reads neither instance).
template <uint32_t Usage, uint32_t Type, int Argc, TPointerRoutine Full, class Values>
[[gnu::always_inline]] inline void DebugWriteCommon(RValue& result, CInstance* self, CInstance* other, int argc,
                                                    RValue** args, Values values) {
    if (argc != Argc || args == nullptr) [[unlikely]]
        return Full(result, self, other, argc, args);
    // From here the call hands on only what the full entry reads, which
    // leaves registers enough for no frame.
    const auto full = [&] { return Full(result, nullptr, nullptr, Argc, args); };
    // Has to come before the kinds are read, since that test looks through all of these pointers.
    const bool given = [&]<int... I>(std::integer_sequence<int, I...>) { return ((args[I] != nullptr) && ...); }
    (std::make_integer_sequence<int, Argc>());
    if (!given) [[unlikely]]
        return full();
    // A reference first, reals after it: one test of the kinds.
    const RValue& ref = *args[0];
    // XOR turns the expected reference kind into 0, and a real is 0 already, so the combined value
    // has masked bits left exactly when some argument is of another kind.
    const uint32_t kinds = [&]<int... I>(std::integer_sequence<int, I...>) {
        return ((ref.kind ^ VALUE_REF) | ... | args[I + 1]->kind);
    }
    (std::make_integer_sequence<int, Argc - 1>());
    static_assert(VALUE_REAL == 0);
    if ((kinds & KIND_MASK) != 0) [[unlikely]]
        return full();
    const PlainArgs plain{args};
    // The values are read into a local array before the buffer is touched, so a value that needs
    // converting can still hand the untouched call to the full entry.
    const auto words = values(plain);
    static_assert(4 * words.size() == VertexFormat::GetTypeSize(Type));
    if (!plain.plain) [[unlikely]]
        return full();
    Buffer_Vertex* b = g_LastWritten.buffer;
    // Comparing the whole payload covers tag and index together, so a run of writes to one buffer
    // skips the table lookup and its checks.
    if (ref.v64 != g_LastWritten.ref) [[unlikely]] {
        const uint32_t index = uint32_t(ref.v64);
        // As an unsigned number a negative index becomes large and fails the range test, so one
        // comparison covers both ends.
        if (int32_t(uint64_t(ref.v64) >> 32) != kVertexBufferRefTag || index >= uint32_t(g_VertexBufferCount) ||
            g_VertexBuffers[index] == nullptr)
            return full();
        b = g_VertexBuffers[index];
        g_LastWritten = {ref.v64, b};
    }
    // A limit of 0 fails here even for position 0. That is how a buffer that is frozen, has no
    // data or is not being written reaches the entry that raises the proper error, without
    // separate tests.
    if (b->writePos >= b->releaseLimit) [[unlikely]]
        return full();
    // The element after those written in order (its bit the lowest clear
    // one), looked up in the format's slots.
    const VertexFormat* format = b->currentFormat;
    const uint32_t written = uint32_t(b->writtenBits);
    // A slot packs the element's type in its lowest byte, the usage in the next and the byte
    // offset in the upper 32 bits. Written 0b0011 selects slot 2. Widening to 64 bits before the
    // complement leaves a set bit above the 32, so a full mask gives index 32.
    const uint64_t slot = format->slots[std::countr_zero(~uint64_t(written))];  // 32: all written
    if (Usage != 0 ? uint32_t(slot) != (Type | Usage << 8) : uint8_t(slot) != Type) [[unlikely]]
        return full();
    // Sets the lowest clear bit: 0b0011 becomes 0b0111. This matches the slot just used because
    // the bits follow format order.
    const uint32_t nowWritten = written | (written + 1);
    uint8_t* at = b->data + b->writePos + (slot >> 32);
    // Past this point nothing hands over to the full entry, so the result is set once and the
    // stores below cannot be repeated.
    SetResultZero(result);
    [&]<size_t... I>(std::index_sequence<I...>) { (std::memcpy(at + 4 * I, &words[I], 4), ...); }
    (std::make_index_sequence<words.size()>());
    // Same completion rule as in DebugWrite; the mask is stored only for an unfinished vertex,
    // since a finished one starts again from 0.
    if (nowWritten == format->elementBits) {
        b->writtenBits = 0;
        b->writePos += b->currentStride;
        ++b->vertexCount;
    } else {
        b->writtenBits = int32_t(nowWritten);
    }
}

using vxvertex::ArgbWord;
using vxvertex::ColourWord;
using vxvertex::ReleaseWrite;
using vxvertex::UByte4Word;

// Both variants of a writer, and the debug one's pointer entry (the call
// protocol's result is undefined on entry, so it is set without a release).
// The values are read (in order) only with the right argument count; the
// debug variant then raises the count error.
#define KV_DEBUG_WRITER(fn, argcount, usage, type, name, ...)                                                          \
    template <class A>                                                                                                 \
    [[gnu::always_inline]] inline auto fn##_Values(const A& args) {                                                    \
        return std::array{__VA_ARGS__};                                                                                \
    }                                                                                                                  \
    template <class A>                                                                                                 \
    [[gnu::always_inline]] inline void fn##_Write(int argc, const A& args) {                                           \
        if (argc != argcount) {                                                                                        \
            DebugTarget(argc, argcount, args);                                                                         \
            return;                                                                                                    \
        }                                                                                                              \
        const auto values = fn##_Values(args);                                                                         \
        std::apply([&](auto... v) { DebugWrite<usage, type>(argc, argcount, args, name, v...); }, values);             \
    }                                                                                                                  \
    void fn##_Debug(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {                                  \
        VXSetReal(&result, 0);                                                                                         \
        fn##_Write(argc, BlockArgs{args});                                                                             \
    }                                                                                                                  \
    [[gnu::noinline]] void fn##_PointersFull(RValue& result, CInstance* self, CInstance* other, int argc,              \
                                             RValue** args) {                                                          \
        if (argc != argcount || !AllGiven<argcount>(args)) [[unlikely]]                                                \
            return CallWithBlock(fn##_Debug, result, self, other, argc, args);                                         \
        result.val = 0;                                                                                                \
        result.flags = 0;                                                                                              \
        result.kind = VALUE_REAL;                                                                                      \
        fn##_Write(argc, PointerArgs{args});                                                                           \
    }                                                                                                                  \
    void fn##_Pointers(RValue& result, CInstance* self, CInstance* other, int argc, RValue** args) {                   \
        DebugWriteCommon<usage, type, argcount, fn##_PointersFull>(result, self, other, argc, args,                    \
                                                                   [](const PlainArgs& a) { return fn##_Values(a); }); \
    }                                                                                                                  \
    void fn##_Release(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {                                \
        VXSetReal(&result, 0);                                                                                         \
        if (argc != argcount) return;                                                                                  \
        const auto values = fn##_Values(BlockArgs{args});                                                              \
        std::apply([&](auto... v) { ReleaseWrite(BufferArg(args, 0), v...); }, values);                                \
    }

// Expands inside the generated _Values function, where `args` is the parameter. Argument 0 is the
// buffer, so values start at index 1.
#define KV_F(i) ReadFloat(args, i)

// The argument count includes the buffer: two coordinates make 3. A usage of 0, as in the float
// and ubyte4 lines, matches elements by type alone.
KV_DEBUG_WRITER(F_VertexPosition, 3, eVU_Position, eVT_Float2, "vertex_position", KV_F(1), KV_F(2))
KV_DEBUG_WRITER(F_VertexPosition3d, 4, eVU_Position, eVT_Float3, "vertex_position_3d", KV_F(1), KV_F(2), KV_F(3))
KV_DEBUG_WRITER(F_VertexColour, 3, eVU_Colour, eVT_Colour, "vertex_colour",
                ColourWord(ReadInt32(args, 1), ReadReal(args, 2)))
KV_DEBUG_WRITER(F_VertexArgb, 2, eVU_Colour, eVT_Colour, "vertex_argb", ArgbWord(ReadUint32(args, 1)))
KV_DEBUG_WRITER(F_VertexTexcoord, 3, eVU_TexCoord, eVT_Float2, "vertex_texcoord", KV_F(1), KV_F(2))
KV_DEBUG_WRITER(F_VertexNormal, 4, eVU_Normal, eVT_Float3, "vertex_normal", KV_F(1), KV_F(2), KV_F(3))
KV_DEBUG_WRITER(F_VertexFloat1, 2, 0, eVT_Float1, "vertex_float1", KV_F(1))
KV_DEBUG_WRITER(F_VertexFloat2, 3, 0, eVT_Float2, "vertex_float2", KV_F(1), KV_F(2))
KV_DEBUG_WRITER(F_VertexFloat3, 4, 0, eVT_Float3, "vertex_float3", KV_F(1), KV_F(2), KV_F(3))
KV_DEBUG_WRITER(F_VertexFloat4, 5, 0, eVT_Float4, "vertex_float4", KV_F(1), KV_F(2), KV_F(3), KV_F(4))
KV_DEBUG_WRITER(F_VertexUByte4, 5, 0, eVT_UByte4, "vertex_ubyte4",
                UByte4Word(ReadInt32(args, 1), ReadInt32(args, 2), ReadInt32(args, 3), ReadInt32(args, 4)))

#undef KV_F
#undef KV_DEBUG_WRITER

// ---- begin, end, create, delete, queries ----------------------------------------------

// False after raising the error.
bool Begin(int index, int formatId) {
    // Both arguments are checked before the record is changed, so a failed begin leaves the
    // buffer's earlier contents and format in place.
    Buffer_Vertex* b = LiveUnfrozen(index);
    if (b == nullptr) {
        VXError("Illegal vertex buffer specified");
        return false;
    }
    VertexFormat* format = GetVertexFormat(formatId);
    if (format == nullptr) {
        VXError("Illegal vertex format specified");
        return false;
    }
    // formatId is not touched here: it keeps the format of the last finished contents until End
    // replaces it.
    b->currentFormatId = formatId;
    b->currentFormat = format;
    b->currentElements = format->elements;
    b->currentStride = format->stride;
    b->elementsPerVertex = uint32_t(format->elementCount);
    // Rewinds without freeing: capacity and data stay, so a buffer refilled each frame does not
    // allocate again once it is large enough.
    b->writePos = 0;
    b->vertexCount = 0;
    b->elementCounter = 0;
    b->writtenBits = 0;
    b->UpdateReleaseLimit();
    return true;
}

void End(int index) {
    Buffer_Vertex* b = LiveUnfrozen(index);
    if (b == nullptr) return VXError("Illegal vertex buffer specified.");
    // Each writer kind marks an unfinished vertex in its own field. The error leaves the buffer in
    // the writing state, so the script can still complete the vertex and end again.
    if (b->writtenBits != 0 || b->elementCounter != 0) return VXError("Must finish writing vertex before end.");
    b->formatId = b->currentFormatId;
    b->currentFormatId = -1;
    b->currentFormat = nullptr;
    b->currentElements = nullptr;
    // With the format pointer gone the limit becomes 0, which closes the fast entry until the next
    // begin.
    b->UpdateReleaseLimit();
}

void F_VertexBegin(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Begin(BufferArg(args, 0), FormatArg(args, 1));
}
void F_VertexEnd(RValue&, CInstance*, CInstance*, int, RValue* args) { End(BufferArg(args, 0)); }

void F_VertexCreateBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    // Set first so that the error return hands the script a reference with index -1, which names
    // no slot.
    VXSetRef(&result, kVertexBufferRefTag, -1);
    if (argc != 0) return VXError("vertex_create_buffer: Illegal argument count");
    VXSetRef(&result, kVertexBufferRefTag, AllocBufferVertex(kDefaultBufferBytes));
}

void F_VertexCreateBufferExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int size = VXGetInt32(args, 0);
    // Negative sizes count as 0 and small ones are raised to the minimum: -5 and 100 both give 256
    // bytes, while 1000 stays 1000.
    VXSetRef(&result, kVertexBufferRefTag,
             AllocBufferVertex(std::max<uint32_t>(uint32_t(std::max(size, 0)), kMinBufferBytes)));
}

void F_VertexDeleteBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Stays -1 on success too, so the result does not tell whether a buffer was deleted.
    VXSetReal(&result, -1);
    if (argc != 1) return VXError("vertex_delete_buffer: Illegal argument count");
    if (!FreeBufferVertex(BufferArg(args, 0))) VXError("vertex_delete_buffer: Invalid vertex buffer specified");
}

void F_VertexGetNumber(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, 0);
    const Buffer_Vertex* b = Live(BufferArg(args, 0));
    if (b == nullptr) return VXError("vertex_get_number: specified vertex buffer doesn't exists");
    // Finished vertices only: elements of a vertex still being written are not counted.
    VXSetReal(&result, b->vertexCount);
}

void F_VertexGetBufferSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    const Buffer_Vertex* b = Live(BufferArg(args, 0));
    if (b == nullptr) return VXError("Vertex Buffer index is out of range");
    // This is the allocated size and not the number of bytes written: a new default buffer reports
    // 32768 while still empty. Freezing frees the data but leaves this value.
    VXSetReal(&result, b->capacity);
}

void F_VertexBufferExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetBool(&result, Live(VXGetRef(args, 0, kVertexBufferRefTag, 0, nullptr, true, true)) != nullptr);
}

// ---- submit and freeze -------------------------------------------------------------

int Freeze(Buffer_Vertex* b) {
    delete b->gpu;
    b->gpu = new VertexBuffer();
    // Fails when buffer objects are not supported. The client data is then still there and
    // `frozen` unset, so the buffer goes on being drawn from client memory.
    if (!b->gpu->Init(b->formatId, b->vertexCount, 0)) {
        delete b->gpu;
        b->gpu = nullptr;
        return -1;
    }
    // Uploads the bytes up to writePos, not the whole capacity. It must come before the free
    // below; glBufferData copies the bytes, so the client copy is not needed afterwards.
    b->gpu->UpdateFromBuffer(b->data, int(b->writePos));
    b->frozen = 1;
    KV_FREE(b->data);
    b->data = nullptr;
    // `frozen` and null data both force the limit to 0, so a writer's fast entry cannot store
    // through the freed pointer.
    b->UpdateReleaseLimit();
    return 0;
}

void SubmitChecks(RValue& result, int argc, RValue* args, bool ext, bool debug) {
    // The result stays -1 whatever happens below; nothing reports a successful submission.
    VXSetReal(&result, -1);
    const char* name = ext ? "vertex_submit_ext" : "vertex_submit";
    const int index = BufferArg(args, 0);
    if (debug) {
        if (argc != (ext ? 5 : 3)) return VXError("%s: Illegal argument count", name);
        const Buffer_Vertex* b = Live(index);
        if (b == nullptr) return VXError("%s: Illegal vertex buffer specified.", name);
        if (b->formatId == -1) return VXError("%s: Must finish with vertex_end() before submitting.", name);
        const int prim = VXGetInt32(args, 1);
        // The range follows ePrimType, 1 to 6. For a frozen buffer the debug variant stops at 5,
        // which leaves out PT_TRIANGLEFAN.
        if (prim < 1 || prim > (b->frozen ? 5 : 6)) return VXError("%s: Primitive type error.", name);
    } else if (argc != (ext ? 5 : 3)) {
        return;
    }
    const int first = ext ? VXGetInt32(args, 3) : 0;
    // Raised in both variants, unlike the checks above. The callee limits the count against the
    // end of the buffer but relies on a start that is not negative.
    if (ext && first < 0) return VXError("vertex_submit_ext: offset cannot be a negative number!");
    // A count of -1 stands for all vertices, which is what the plain variant submits.
    VXKVL_Vertex_Submit(index, VXGetInt32(args, 1), VXGetPtrOrInt(args, 2), first, ext ? VXGetInt32(args, 4) : -1);
}

void F_VertexSubmit_Debug(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SubmitChecks(r, argc, args, false, true);
}
void F_VertexSubmitExt_Debug(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SubmitChecks(r, argc, args, true, true);
}
void F_VertexSubmit_Release(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SubmitChecks(r, argc, args, false, false);
}
void F_VertexSubmitExt_Release(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SubmitChecks(r, argc, args, true, false);
}

void F_VertexFreeze_Debug(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc != 1) return VXError("vertex_freeze: Illegal argument count");
    Buffer_Vertex* b = LiveUnfrozen(BufferArg(args, 0));
    if (b == nullptr) return VXError("vertex_freeze: Illegal vertex buffer specified.");
    // While writing, formatId may still name the format of earlier contents, and freezing records
    // formatId as the layout of the GL buffer.
    if (b->currentFormatId != -1) return VXError("vertex_freeze: must end the vertex builder first");
    VXSetReal(&result, Freeze(b));
}

void F_VertexFreeze_Release(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    Buffer_Vertex* b = LiveUnfrozen(BufferArg(args, 0));
    // A missing or already frozen buffer leaves the result at -1 without an error.
    if (b != nullptr) VXSetReal(&result, Freeze(b));
}

// ---- conversions -------------------------------------------------------------------

// The format of a conversion; null after raising "<name>: <what>".
const VertexFormat* UsableFormat(int id, const char* name, const char* missing) {
    const VertexFormat* format = GetVertexFormat(id);
    if (format == nullptr) {
        VXError("%s: %s", name, missing);
        return nullptr;
    }
    // Callers divide by the stride, so a format without elements has to be refused here.
    if (format->stride == 0) {
        VXError("%s: vertex format has no elements", name);
        return nullptr;
    }
    return format;
}

void CreateFromBuffer(RValue& result, int argc, RValue* args, bool ext) {
    const char* name = ext ? "vertex_create_buffer_from_buffer_ext" : "vertex_create_buffer_from_buffer";
    VXSetRef(&result, kVertexBufferRefTag, -1);
    if (argc != (ext ? 4 : 2)) return VXError("%s: Illegal argument count", name);
    IBuffer* source = GetIBuffer(VXGetRef(args, 0, BUFFER_REF_TAG, 0, nullptr, true));
    if (source == nullptr) return VXError("%s: specified buffer doesn't exists", name);
    const int formatId = FormatArg(args, 1);
    const VertexFormat* format = UsableFormat(formatId, name, "specified vertex format doesn't exist");
    if (format == nullptr) return;
    const int offset = ext ? VXGetInt32(args, 2) : 0;
    int count = ext ? VXGetInt32(args, 3) : -1;
    const uint32_t used = source->m_usedSize;
    // With 100 used bytes, offset 20 and stride 24 this gives 80 / 24 = 3 vertices. An offset at
    // or past the used size gives 0 and so an empty buffer. A negative offset also gets 0 here,
    // but is refused below.
    if (offset != 0 && count < 0) {
        // The rest of the used bytes from the offset, in whole vertices.
        count = offset < 0 || uint32_t(offset) >= used ? 0 : int((used - uint32_t(offset)) / format->stride);
    }
    // Still negative only when the offset is 0 and no count was given: the used bytes are then
    // copied as they are, a trailing partial vertex included. With 100 bytes and stride 24,
    // writePos becomes 100 and vertexCount 4.
    const bool plain = count < 0;
    // Widened before multiplying, so a large count cannot wrap around and slip under the limit
    // tested next.
    const uint64_t bytes = plain ? used : uint64_t(count) * format->stride;
    if (bytes > 0x7FFFFFFF || (!plain && offset < 0)) return VXError("%s: could not create vertex buffer", name);
    const int index = AllocBufferVertex(std::max<uint32_t>(uint32_t(bytes), kMinBufferBytes));
    Buffer_Vertex* b = GetBufferVertex(index);
    if (b == nullptr) return VXError("%s: could not create vertex buffer", name);
    // Trims the minimum allocation to the exact size. For 0 bytes that leaves data null, which is
    // why the copy below is skipped when nothing is used.
    b->Realloc(uint32_t(bytes));
    if (plain) {
        if (used > 0) std::memcpy(b->data, source->m_pData, used);
        b->vertexCount = int(used / format->stride);
    } else {
        // The range comes from the script and may pass the end of the source, so the copy is told
        // the source's full size and whether it is a wrap buffer.
        IBuffer::CopyMemoryToMemory(b->data, int(bytes), source->m_pData, int(source->m_size), offset, int(bytes), 0,
                                    false, source->m_type == eBuffer_Format_Wrap);
        b->vertexCount = count;
    }
    b->writePos = uint32_t(bytes);
    // With formatId set and the writing state cleared, the new buffer can be submitted at once,
    // without a begin and end.
    b->formatId = formatId;
    EndWriting(b, format);
    // The valid reference replaces the -1 only here, when no error can follow.
    VXSetRef(&result, kVertexBufferRefTag, index);
}

void F_VertexCreateBufferFromBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    CreateFromBuffer(r, argc, args, false);
}
void F_VertexCreateBufferFromBufferExt(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    CreateFromBuffer(r, argc, args, true);
}

// Whether `value` falls on a 4-byte component of an element of the format.
bool OnComponent(const VertexFormat* format, uint64_t value) {
    // Reduces the offset to its place within a vertex. With a float2 at 0 and a colour at 8
    // (stride 12), offset 16 gives 4, the second float, and is accepted; offset 10 is 2 bytes into
    // the colour and is not. The stride must not be 0.
    const uint32_t r = uint32_t(value % format->stride);
    for (int e = 0; e < format->elementCount; ++e) {
        const VertexElement& el = format->elements[e];
        if (r >= el.offset && r < el.offset + VertexFormat::GetTypeSize(el.type) && (r - el.offset) % 4 == 0)
            return true;
    }
    return false;
}

// Copies `length` bytes to `dest` in b's data, growing it, and ends writing.
void PlaceBytes(Buffer_Vertex* b, const VertexFormat* format, uint64_t dest, const uint8_t* bytes, uint32_t length) {
    const uint64_t end = dest + length;
    // Grows to just the needed size. Realloc zeroes the added bytes, so a gap between the old
    // capacity and `dest` holds zeros.
    if (end > b->capacity) b->Realloc(uint32_t(end));
    std::memmove(b->data + dest, bytes, length);
    EndWriting(b, format);
    // Taking the larger value keeps an update in the middle from shortening the buffer. With 10
    // vertices of 24 bytes, writing 24 bytes at 48 ends at 72, and writePos stays 240 and
    // vertexCount 10.
    b->writePos = std::max<uint32_t>(b->writePos, uint32_t(end));
    b->vertexCount = std::max<int32_t>(b->vertexCount, int32_t(end / format->stride));
}

void F_VertexUpdateBufferFromBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = "vertex_update_buffer_from_buffer";
    if (argc < 3 || argc > 5) return VXError("%s: Illegal argument count", name);
    Buffer_Vertex* b = Live(BufferArg(args, 0));
    if (b == nullptr) return VXError("%s: Vertex Buffer index is out of range", name);
    const int dest = VXGetInt32(args, 1);
    if (dest < 0) return VXError("%s: destination offset must be a positive number", name);
    IBuffer* source = GetIBuffer(VXGetRef(args, 2, BUFFER_REF_TAG, 0, nullptr, true));
    if (source == nullptr) return VXError("%s: specified buffer doesn't exists", name);
    const int srcOffset = argc > 3 ? VXGetInt32(args, 3) : 0;
    if (srcOffset < 0) return VXError("%s: source offset must be a positive number", name);
    if (b->frozen) return VXError("%s: cannot update a frozen vertex buffer", name);
    // Uses the format of finished contents, so the buffer must have been ended or converted
    // before; a begin alone does not set it.
    const VertexFormat* format = UsableFormat(b->formatId, name, "unknown vertex buffer format");
    if (format == nullptr) return;
    const uint32_t used = source->m_usedSize;
    int size = argc > 4 ? VXGetInt32(args, 4) : -1;
    if (size < 0) size = int(used);
    // The length is cut to what the source has left: 100 used bytes, offset 90 and size 50 give
    // 10. The 64-bit subtraction goes negative for an offset past the end, which returns quietly
    // below, before the alignment checks.
    const int64_t length = std::min<int64_t>(size, int64_t(used) - srcOffset);
    if (length <= 0) return;
    if (!OnComponent(format, uint64_t(dest)))
        return VXError("%s: destination offset must be aligned to a vertex element", name);
    // The end is tested like the start, so that an update cannot stop in the middle of a
    // component. An end on a vertex boundary reduces to offset 0 of the next vertex.
    if (!OnComponent(format, uint64_t(dest) + uint64_t(length)))
        return VXError("%s: destination size must be aligned to a vertex element", name);
    // Keeps the end within a signed 32-bit size, because PlaceBytes narrows it for the capacity,
    // writePos and vertexCount.
    if (uint64_t(dest) + uint64_t(length) > 0x7FFFFFFF)
        return VXError("%s: destination offset must be a positive number", name);
    PlaceBytes(b, format, uint64_t(dest), source->m_pData + srcOffset, uint32_t(length));
}

void F_VertexUpdateBufferFromVertex(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = "vertex_update_buffer_from_vertex";
    if (argc < 3 || argc > 5) return VXError("%s: Illegal argument count", name);
    const int destIndex = BufferArg(args, 0);
    Buffer_Vertex* dest = Live(destIndex);
    if (dest == nullptr) return VXError("%s: destination vertex buffer index is out of range", name);
    const int destVertex = VXGetInt32(args, 1);
    if (destVertex < 0) return VXError("%s: destination vertex must be a positive number", name);
    const int srcIndex = BufferArg(args, 2);
    Buffer_Vertex* src = Live(srcIndex);
    if (src == nullptr) return VXError("%s: source vertex buffer index is out of range", name);
    // PlaceBytes may reallocate the destination before it copies, which would leave a source
    // pointer into the same data dangling.
    if (src == dest) return VXError("%s: source and destination cannot be the same vertex buffer", name);
    if (dest->frozen) return VXError("%s: destination vertex buffer cannot be frozen", name);
    if (src->frozen) return VXError("%s: source vertex buffer cannot be frozen", name);
    const VertexFormat* format = UsableFormat(src->formatId, name, "unknown source vertex buffer format");
    if (format == nullptr) return;
    const VertexFormat* destFormat = GetVertexFormat(dest->formatId);
    // A destination without a format is accepted and takes over the source's below. That happens
    // after the last check, so a refused call leaves it without one.
    if (destFormat != nullptr && !destFormat->Equals(format))
        return VXError("%s: source and destination vertex buffers must use the same vertex format", name);
    const int srcVertex = argc > 3 ? VXGetInt32(args, 3) : 0;
    if (srcVertex < 0) return VXError("%s: source vertex must be a positive number", name);
    int count = argc > 4 ? VXGetInt32(args, 4) : -1;
    if (count < 0) count = src->vertexCount;
    // Limited by the vertices whose bytes are held: with 8 stored, a start of 6 and a count of 10,
    // 2 are copied. A start past the end gives a negative number and nothing happens.
    const int64_t vertices = std::min<int64_t>(count, int64_t(StoredVertices(src, format->stride)) - srcVertex);
    if (vertices <= 0) return;
    const uint64_t at = uint64_t(destVertex) * format->stride, length = uint64_t(vertices) * format->stride;
    if (at + length > 0x7FFFFFFF) return VXError("%s: destination vertex must be a positive number", name);
    if (destFormat == nullptr) dest->formatId = src->formatId;
    PlaceBytes(dest, format, at, src->data + uint64_t(srcVertex) * format->stride, uint32_t(length));
}

// ---- the two sets ------------------------------------------------------------------

struct SWriterPair {
    const char* name;
    TRoutine debug, release;
    // Null for the entries that have no pointer entry, such as vertex_submit and vertex_freeze.
    TPointerRoutine debugPointers = nullptr;  // the debug writer's pointer entry
};
// The order matters: InitBufferVertexFunctions pairs these entries with its argument counts by
// position, so an entry added or moved here needs the same change there.
const SWriterPair kSwapped[] = {
    {"vertex_position", F_VertexPosition_Debug, F_VertexPosition_Release, F_VertexPosition_Pointers},
    {"vertex_position_3d", F_VertexPosition3d_Debug, F_VertexPosition3d_Release, F_VertexPosition3d_Pointers},
    {"vertex_colour", F_VertexColour_Debug, F_VertexColour_Release, F_VertexColour_Pointers},
    {"vertex_color", F_VertexColour_Debug, F_VertexColour_Release, F_VertexColour_Pointers},
    {"vertex_argb", F_VertexArgb_Debug, F_VertexArgb_Release, F_VertexArgb_Pointers},
    {"vertex_texcoord", F_VertexTexcoord_Debug, F_VertexTexcoord_Release, F_VertexTexcoord_Pointers},
    {"vertex_normal", F_VertexNormal_Debug, F_VertexNormal_Release, F_VertexNormal_Pointers},
    {"vertex_float1", F_VertexFloat1_Debug, F_VertexFloat1_Release, F_VertexFloat1_Pointers},
    {"vertex_float2", F_VertexFloat2_Debug, F_VertexFloat2_Release, F_VertexFloat2_Pointers},
    {"vertex_float3", F_VertexFloat3_Debug, F_VertexFloat3_Release, F_VertexFloat3_Pointers},
    {"vertex_float4", F_VertexFloat4_Debug, F_VertexFloat4_Release, F_VertexFloat4_Pointers},
    {"vertex_ubyte4", F_VertexUByte4_Debug, F_VertexUByte4_Release, F_VertexUByte4_Pointers},
    {"vertex_submit", F_VertexSubmit_Debug, F_VertexSubmit_Release},
    {"vertex_submit_ext", F_VertexSubmitExt_Debug, F_VertexSubmitExt_Release},
    {"vertex_freeze", F_VertexFreeze_Debug, F_VertexFreeze_Release},
};

// Leaves *out alone when the index names no buffer. For a frozen buffer the data pointer is null
// and the vertex count 0, because nothing is held in client memory. The pointer given out is valid
// until the buffer is reallocated, frozen or freed.
bool BufferGet(int index, SBufferVertexBuffer* out) {
    const Buffer_Vertex* b = GetBufferVertex(index);
    if (b == nullptr) return false;
    const VertexFormat* format = GetVertexFormat(b->formatId);
    out->data = b->data;
    out->vertexCount = format != nullptr ? StoredVertices(b, format->stride) : 0;
    out->frozen = b->frozen != 0;
    out->formatId = b->formatId;
    return true;
}

int FormatStride(int id) {
    const VertexFormat* format = GetVertexFormat(id);
    // -1 means no such format, which keeps it distinct from an existing format with stride 0.
    return format != nullptr ? int(format->stride) : -1;
}

}  // namespace

// ---- records and table -------------------------------------------------------------

void Buffer_Vertex::Realloc(uint32_t size) {
    // Equal sizes are not enough to skip the work: after freezing, data is null while the capacity
    // is kept, so the same size still needs an allocation.
    if (size == capacity && (data != nullptr || size == 0)) return;
    if (size == 0) {
        KV_FREE(data);
        data = nullptr;
    } else {
        data = static_cast<uint8_t*>(KV_REALLOC(data, size));
        // Only the added part is cleared; existing bytes survive a growth.
        if (size > capacity) std::memset(data + capacity, 0, size - capacity);
    }
    capacity = size;
    // The limit is derived from data and capacity, both of which have just changed.
    UpdateReleaseLimit();
}

void Buffer_Vertex::UpdateReleaseLimit() {
    // At least 16 bytes, the largest single value a writer stores, so that a release write wider
    // than a small stride still ends inside the data.
    const uint32_t room = std::max<uint32_t>(currentStride, 16);
    // The first position with too little room. With capacity 256 and stride 24 the limit is 233:
    // position 232 still fits, as 232 + 24 = 256. Any condition that forbids fast writing gives 0.
    releaseLimit =
        currentFormat != nullptr && frozen == 0 && data != nullptr && capacity >= room ? capacity - room + 1 : 0;
}

// Finds the first element of this type, and of this usage unless it is 0, that the current vertex
// still lacks, so two texture coordinates of one type fill in declaration order. It marks the
// element written before returning its address, so the caller must store the value. currentFormat
// must not be null.
uint8_t* Buffer_Vertex::FindNextUsage(uint32_t usage, uint32_t type, const char* name) {
    const VertexFormat* f = currentFormat;
    bool seen = false;
    for (int e = 0; e < f->elementCount; ++e) {
        const VertexElement& el = f->elements[e];
        if (el.type != type || (usage != 0 && el.usage != usage)) continue;
        // Records that a match exists even if already written, which chooses between the two
        // errors at the end.
        seen = true;
        if ((uint32_t(writtenBits) & el.bit) != 0) continue;
        if (name != nullptr) {
            // Warns once for each earlier element still missing: writing the third element first
            // prints two warnings. Calls by type alone pass a null name and skip this.
            for (uint32_t bit = 1; bit != 0 && bit < el.bit; bit <<= 1)
                if ((uint32_t(writtenBits) & bit) == 0)
                    rel_csol->Output(
                        "warning - %s - vertex buffer is being filled out of order, should be filled in "
                        "same order as format declaration\n",
                        name);
        }
        writtenBits |= int32_t(el.bit);
        return data + writePos + el.offset;
    }
    VXError(seen ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                 : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return nullptr;
}

uint8_t* Buffer_Vertex::FindNextType(uint32_t type) { return FindNextUsage(0, type, nullptr); }

int AllocBufferVertex(uint32_t size) {
    if (g_VertexBufferCount > 0 && g_VertexBuffers == nullptr) {
        VXError("g_VertexBufferCount set without g_VertexBuffers\n");
        g_VertexBufferCount = 0;
    }
    // The lowest free slot is taken, so the index of a deleted buffer can soon name a new one.
    int slot = 0;
    while (slot < g_VertexBufferCount && g_VertexBuffers[slot] != nullptr) ++slot;
    if (slot == g_VertexBufferCount) {
        // Starts at 32 slots and doubles when none is free: 32, 64, 128.
        const int grown = g_VertexBufferCount == 0 ? 32 : g_VertexBufferCount * 2;
        g_VertexBuffers =
            static_cast<Buffer_Vertex**>(KV_REALLOC(g_VertexBuffers, sizeof(Buffer_Vertex*) * size_t(grown)));
        // Reallocated memory has no defined content, and a null entry is what marks a slot as
        // free.
        for (int i = g_VertexBufferCount; i < grown; ++i) g_VertexBuffers[i] = nullptr;
        g_VertexBufferCount = grown;
    }
    auto* b = new Buffer_Vertex();
    b->Realloc(size);
    g_VertexBuffers[slot] = b;
    return slot;
}

Buffer_Vertex* GetBufferVertex(int index) {
    return index >= 0 && index < g_VertexBufferCount ? g_VertexBuffers[index] : nullptr;
}

bool FreeBufferVertex(int index) {
    Buffer_Vertex* b = GetBufferVertex(index);
    if (b == nullptr) return false;
    // A new buffer in this slot gets the same index and so an equal reference, which would match
    // the remembered one and lead the fast writer to the deleted record.
    if (g_LastWritten.buffer == b) g_LastWritten = {};
    KV_FREE(b->data);
    delete b->gpu;
    delete b;
    g_VertexBuffers[index] = nullptr;
    return true;
}

// Returns the table to its starting state, so a later AllocBufferVertex builds a new one from 32
// slots.
void FreeAllBufferVertex() {
    for (int i = 0; i < g_VertexBufferCount; ++i) FreeBufferVertex(i);
    KV_FREE(g_VertexBuffers);
    g_VertexBuffers = nullptr;
    g_VertexBufferCount = 0;
}

void VertexBuffers_ForgetFormat(const VertexFormat* format) {
    for (int i = 0; i < g_VertexBufferCount; ++i) {
        Buffer_Vertex* b = g_VertexBuffers[i];
        if (b == nullptr || b->currentFormat != format) continue;
        // Only the pointers are cleared. currentFormatId stays, so the next debug write reports an
        // invalid format instead of a missing begin, and the release limit of 0 keeps the fast
        // entry from using the format.
        b->currentFormat = nullptr;
        b->currentElements = nullptr;
        b->UpdateReleaseLimit();
    }
}

void InvalidateFrozenVBs() {
    for (int i = 0; i < g_VertexBufferCount; ++i) {
        Buffer_Vertex* b = g_VertexBuffers[i];
        if (b == nullptr || b->gpu == nullptr) continue;
        delete b->gpu;
        b->gpu = nullptr;
    }
}

// *lastIndex receives the highest occupied slot, or -1 when there is none, and *tableSize the slot
// count with free ones included.
int CountVertexBuffers(int* lastIndex, int* tableSize) {
    int live = 0;
    *lastIndex = -1;
    for (int i = 0; i < g_VertexBufferCount; ++i)
        if (g_VertexBuffers[i] != nullptr) ++live, *lastIndex = i;
    *tableSize = g_VertexBufferCount;
    return live;
}

// ---- submit ------------------------------------------------------------------------

void VXKVL_Vertex_Submit(int index, int primType, int64_t textureValue, int first, int count) {
    if (index < 0 || index >= g_VertexBufferCount) return VXError("Vertex Submit being passed an invalid buffer index");
    Buffer_Vertex* b = g_VertexBuffers[index];
    // An empty slot inside the table is passed over quietly, while an index outside it raises an
    // error.
    if (b == nullptr) return;
    if (count < 0) count = b->vertexCount;
    // The sum is taken in 64 bits so that a large count cannot overflow. With 10 vertices, first 8
    // and count 5, 2 remain; a first past the end gives a negative count and returns below.
    if (int64_t(first) + count > b->vertexCount) count = b->vertexCount - first;
    if (count < 1) return;
    eTextureArg kind;
    Texture* texture = TextureFromArg(textureValue, &kind);
    if (kind == eTextureArg::DeadIndex || kind == eTextureArg::Missing)
        return VXError("vertex_submit: trying to use a texture that does not exist");
    const VertexFormat* format = GetVertexFormat(b->formatId);
    if (b->frozen) {
        if (b->gpu == nullptr || !b->gpu->IsValid()) {
            delete b->gpu;
            b->gpu = nullptr;
            Freeze(b);
        }
        // Needed before the stride is used for the byte offset.
        if (format == nullptr) return VXError("vertex_submit: vertex format invalid");
        if (format->stride == 0 || b->gpu == nullptr) return;
        // Vertices reserved earlier must be drawn first, or this draw would overtake them.
        Graphics::Flush();
        // The start goes over as a byte offset, which the callee divides by the vertex size again:
        // first 4 with stride 24 is passed as 96 and drawn from vertex 4.
        Graphics::DrawArrayFromVB(primType, count, first * int(format->stride), b->formatId, texture, b->gpu);
        return;
    }
    if (format == nullptr) return VXError("vertex_submit: vertex format invalid");
    const uint32_t stride = format->stride;
    if (stride == 0) return;
    // Only vertices whose bytes are held are copied.
    count = std::min(count, StoredVertices(b, stride) - first);
    if (count < 1) return;
    const uint8_t* bytes = b->data + uint64_t(first) * stride;
    const int maxBytes = Graphics::GetMaxDynamicVertexSpace(), maxVerts = Graphics::GetMaxDynamicVertexCount();
    // Both limits apply, 16384 * 36 = 589824 bytes and 16384 vertices, and reaching either one
    // leads to the splitting below.
    if (int64_t(count) * stride < maxBytes && count < maxVerts) {
        // The vertices are copied into the batch, so the script may refill or delete the buffer
        // before the batch is drawn. The reservation is filled at once, because its pointer lasts
        // only until the next reservation or flush.
        std::memcpy(Graphics::AllocVerts(primType, texture, b->formatId, count), bytes, size_t(count) * stride);
        return;
    }
    const int multiple = primType == PT_POINTLIST      ? 1
                         : primType == PT_LINELIST     ? 2
                         : primType == PT_TRIANGLELIST ? 3
                                                       : 0;
    // Strips and fans share vertices between neighbouring primitives, so they cannot simply be cut
    // into independent pieces.
    if (multiple == 0) {
        dbg_csol->Output("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    int chunk = std::min<int>(int(uint32_t(maxBytes) / stride), maxVerts);
    // Whole primitives per chunk: with stride 24 the byte limit allows 24576 vertices, the vertex
    // limit cuts that to 16384, and for triangles 16384 % 3 = 1 leaves 16383.
    chunk -= chunk % multiple;
    if (chunk <= 0) return;
    // The last chunk takes what is left: 45000 triangle list vertices of 24 bytes go out as 16383,
    // 16383 and 12234.
    for (int done = 0; done < count; done += chunk) {
        const int n = std::min(chunk, count - done);
        std::memcpy(Graphics::AllocVerts(primType, texture, b->formatId, n), bytes + uint64_t(done) * stride,
                    size_t(n) * stride);
    }
}

// ---- fast twins --------------------------------------------------------------------

void VXKVL_vertex_begin(int buffer, int format) { Begin(buffer, format); }
void VXKVL_vertex_end(int buffer) { End(buffer); }

// No checks beyond keeping every byte inside the data of a live buffer being
// written. Size is the value's size (4 to 16 bytes).
void vxvertex::ReleaseWriteSlow(int index, const void* bytes, uint32_t size) {
    // The unsigned comparison rejects negative indices as well. Here and below a value that cannot
    // be stored is dropped without an error.
    if (uint32_t(index) >= uint32_t(g_VertexBufferCount)) return;
    Buffer_Vertex* b = g_VertexBuffers[index];
    if (b == nullptr || b->currentFormat == nullptr || b->frozen != 0) return;
    const uint32_t stride = b->currentStride;
    // Room for a whole vertex is asked for, or for the value if it is wider than the stride.
    if (b->data == nullptr || b->capacity < uint64_t(b->writePos) + std::max(stride, size)) {
        uint64_t grown = uint64_t(b->capacity) + b->capacity / 2 + stride;
        // Growth by half plus a stride can still be too little for a small buffer: from capacity 0
        // with stride 12, a 16-byte value raises 12 to 16.
        grown = std::max<uint64_t>(grown, uint64_t(b->writePos) + std::max(stride, size));
        if (grown > 0x7FFFFFFF) return;
        b->Realloc(uint32_t(grown));
    }
    std::memcpy(b->data + b->writePos, bytes, size);
    // Advances by the value's own size and not to an element offset, so values lie packed in the
    // order they were written.
    b->writePos += size;
    // A vertex is counted after as many values as the format has elements, whatever their types:
    // with three elements, the third write completes it.
    if (uint32_t(++b->elementCounter) >= b->elementsPerVertex) {
        b->elementCounter = 0;
        ++b->vertexCount;
    }
}

// ---- registration ------------------------------------------------------------------

void Setup_VertexBufferFunctions(bool debug) {
    for (const SWriterPair& p : kSwapped) {
        Function_Replace(p.name, debug ? p.debug : p.release);  // drops the pointer entry
        // Must follow the replacement, which would otherwise drop the entry just set. Names
        // without a pointer entry pass null.
        if (debug) Function_SetPointerRoutine(p.name, p.debugPointers);
    }
}

void InitBufferVertexFunctions() {
    auto add = [](const char* name, TRoutine fn, int argc) { Function_Add(name, fn, argc, false); };
    add("vertex_create_buffer", F_VertexCreateBuffer, 0);
    add("vertex_create_buffer_ext", F_VertexCreateBufferExt, 1);
    add("vertex_delete_buffer", F_VertexDeleteBuffer, 1);
    add("vertex_begin", F_VertexBegin, 2);
    add("vertex_end", F_VertexEnd, 1);
    // Counts in the order of kSwapped, the buffer argument included. The loop below reads one per
    // entry, so both lists must have the same length.
    const int writerArgs[] = {3, 4, 3, 3, 2, 3, 4, 2, 3, 4, 5, 5, 3, 5, 1};
    int i = 0;
    for (const SWriterPair& p : kSwapped) {
        add(p.name, p.debug, writerArgs[i++]);
        Function_SetPointerRoutine(p.name, p.debugPointers);
    }
    add("vertex_get_number", F_VertexGetNumber, 1);
    add("vertex_get_buffer_size", F_VertexGetBufferSize, 1);
    add("vertex_buffer_exists", F_VertexBufferExists, 1);
    add("vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2);
    add("vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4);
    // Registered with -1 because the count varies; the function itself accepts 3 to 5 arguments.
    add("vertex_update_buffer_from_buffer", F_VertexUpdateBufferFromBuffer, -1);
    add("vertex_update_buffer_from_vertex", F_VertexUpdateBufferFromVertex, -1);
}

void InstallVertexBufferServices() {
    // BufferGet and FormatStride have internal linkage, so other code reaches them through these
    // pointers, which must be installed before they are called.
    g_BufferGraphics.vertexBufferGet = BufferGet;
    g_BufferGraphics.vertexFormatStride = FormatStride;
}
