// The buffer built-ins: each reads and checks its arguments, calls one buffer
// or buffer-table operation and writes the result. Registration table at the
// bottom (InitBufferFileFunctions).
//
// A buffer argument is a handle (buffer_table.h T4) or a number: a value of
// another kind or reference type raises the accessor's type error, an index
// outside the table its invalid-reference error, a free slot "Illegal Buffer
// Index %d". After an error that returns (errors suppressed) a built-in ends
// with its default result.
#include <algorithm>
#include <cstring>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_functions.h"
#include "runtime/buffer/buffer_graphics.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

namespace {

// Type tags of surface and vertex buffer references, handed to VXGetRef the way BUFFER_REF_TAG is
// for buffers. In a reference the tag sits in the high 32 bits of v64 and the index in the low 32,
// which is how F_BUFFER_Exists takes one apart by hand.
constexpr int kSurfaceTag = 0x8000004;
constexpr int kVertexBufferTag = 0x8000002;

// ---- arguments ------------------------------------------------------------------

// The live buffer at `index`, or null after the error `missingFormat` (one %d: the index).
IBuffer* BufferAt(int index, const char* missingFormat) {
    // Null stands for every index without a live buffer. VXError can return when errors are
    // suppressed, so the null is still handed back and each caller has to test it.
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) VXError(missingFormat, index);
    return buffer;
}

// The live buffer named by args[i], or null after an error.
IBuffer* BufferArg(RValue* args, int i) {
    // With g_BufferCount as the limit, VXGetRef itself reports a wrong kind or an index outside
    // the table. A negative index therefore means the error has already been raised, and only a
    // free slot inside the table is left for BufferAt to report.
    int index = VXGetRef(args, i, int(BUFFER_REF_TAG), g_BufferCount, nullptr);
    if (index < 0) return nullptr;
    return BufferAt(index, "Illegal Buffer Index %d");
}

// The index of a buffer argument without the range check (its own texts follow).
int BufferIndexArg(RValue* args, int i) { return VXGetRef(args, i, int(BUFFER_REF_TAG), 0, nullptr, true); }

// Kinds that buffer_exists, buffer_get_type and buffer_get_alignment look at.
bool HandleLikeKind(const RValue* v) {
    // Other kinds, such as undefined, make these built-ins answer quietly with false or -1,
    // because they return before an accessor could raise a type error.
    switch (KindOf(v)) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        return true;
    default:
        return false;
    }
}

// The number is cast without a range check, so any int32 reaches the called buffer operation as a
// type.
eBuffer_Type TypeArg(RValue* args, int i) { return eBuffer_Type(VXGetInt32(args, i)); }

// ---- vertex buffers --------------------------------------------------------------

// The checks shared by the three vertex-buffer built-ins, in their order; the
// message texts start with `name`. False after an error.
struct VertexSource {
    SBufferVertexBuffer vb;
    // Bytes per vertex. Zero or less means that the vertex format is not usable, and callers must
    // test this before they multiply by it.
    int stride = 0;
};

// Fills `out` in a fixed order: existence, then frozen, then empty, then the stride. The first
// failing check decides which message the script sees. `verb` completes the sentence, so "copy
// from" gives "Can't copy from frozen vertex buffer."
bool VertexBufferArg(RValue* args, int i, const char* missingText, const char* name, const char* verb,
                     VertexSource& out) {
    int index = VXGetRef(args, i, kVertexBufferTag, 0, nullptr, true);
    const SBufferGraphicsServices& g = g_BufferGraphics;
    // A graphics layer that has not supplied vertexBufferGet is treated like a missing vertex
    // buffer. The order of the conditions matters, since the pointer must be tested before the
    // call through it.
    if (index < 0 || g.vertexBufferGet == nullptr || !g.vertexBufferGet(index, &out.vb)) {
        VXError("%s", missingText);
        return false;
    }
    if (out.vb.frozen) {
        VXError("%s: Can't %s frozen vertex buffer.", name, verb);
        return false;
    }
    if (out.vb.vertexCount <= 0 || out.vb.formatId < 0 || out.vb.data == nullptr) {
        VXError("%s: Can't %s empty vertex buffer.", name, verb);
        return false;
    }
    // A bad stride is no error at this point: true is returned even with -1, and the callers
    // reject it later with their own text and after their other argument checks.
    out.stride = g.vertexFormatStride != nullptr ? g.vertexFormatStride(out.vb.formatId) : -1;
    return true;
}

// Checks only that the range starts inside the vertex buffer. A count running past the end passes,
// and the callers cut it: with 30 vertices, first 10 and count 100, min(100, 30 - 10) leaves 20.
// Because first < vertexCount and count >= 1 hold afterwards, at least one vertex always remains.
bool VertexRangeChecks(const char* name, int first, int count, VertexSource& src) {
    if (count < 1) {
        VXError("%s: Specified number of verts invalid.", name);
        return false;
    }
    if (first < 0 || first >= src.vb.vertexCount) {
        VXError("%s: Specified start vertex out of range.", name);
        return false;
    }
    if (src.stride <= 0) {
        VXError("%s: vertex format is invalid.", name);
        return false;
    }
    return true;
}

// A new buffer holding `vertices` vertices from `first`; -1 after an error.
int BufferFromVertices(const VertexSource& src, int first, int64_t vertices, eBuffer_Format type, int alignment) {
    // The product is formed in 64 bits, so a large vertex count times the stride cannot wrap into
    // a small positive length. A length above BUFFER_MAX_SIZE skips the creation and takes the
    // same error path as a failed CreateBuffer, through index -1.
    const int64_t length = vertices * src.stride;
    int index = length <= BUFFER_MAX_SIZE ? CreateBuffer(int(length), type, alignment) : -1;
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) {
        VXError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return -1;
    }
    // The source pointer is already moved to the first wanted vertex, hence source offset 0: first
    // 10 with a stride of 24 starts at byte 240. The new buffer was created with exactly `length`
    // bytes, so neither growing nor wrapping is asked for.
    IBuffer::CopyMemoryToBuffer(buffer, src.vb.data + int64_t(first) * src.stride, int(length), 0, -1, 0, false, false,
                                false);
    return index;
}

}  // namespace

// ---------------------------------------------------------------------------
// The built-ins, in registration order
// ---------------------------------------------------------------------------

void F_BUFFER_Create(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The default result is set before any argument is read, so every early return below leaves
    // the script with -1. Most built-ins here follow this pattern.
    VXSetReal(&result, -1);
    int size = VXGetInt32(args, 0);
    eBuffer_Format type = eBuffer_Format(VXGetInt32(args, 1));
    int alignment = VXGetInt32(args, 2);
    if (size < 0) {
        VXError("buffer_create: Illegal size %d", size);
        return;
    }
    // Only the range is checked here, and a value such as 100 that is no power of two passes. Size
    // 0 is accepted too.
    if (alignment < 1 || alignment > 1024) {
        VXError("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    int index = CreateBuffer(size, type, alignment);
    if (index >= 0) VXSetRef(&result, BUFFER_REF_TAG, index);
}

void F_BUFFER_Delete(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // A negative index means VXGetRef has already raised its error, so nothing more is reported.
    int index = VXGetRef(args, 0, int(BUFFER_REF_TAG), g_BufferCount, nullptr);
    if (index < 0) return;
    // The table lock is released before the error is raised.
    int users = DeleteBufferUnlessInUse(index);
    // A positive count means that the buffer was kept because others still use it; the script may
    // try again later.
    if (users > 0) VXError("Cannot delete buffer, it's in use by %d others", users);
}

void F_BUFFER_Write(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    eBuffer_Type type = TypeArg(args, 1);
    // Only undefined is refused here; other kinds go on to the buffer's own Write. The message
    // counts arguments from 1, so args[2] is argument 3. The type argument was read first, so a
    // fault in it is reported before this one.
    if (KindOf(&args[2]) == VALUE_UNDEFINED) {
        VXError("%s: argument 3 incorrect type (%s) expecting a Number (VXGR)", GetFunctionName(g_pFunction),
                KindName(&args[2]));
        return;
    }
    // The status becomes the script's result. A full fixed buffer gives -2 and raises no error.
    VXSetReal(&result, buffer->Write(type, &args[2]));
}

void F_BUFFER_Read(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Besides being the default, this gives Read the valid value it requires, since Read releases
    // what `result` holds before replacing it.
    VXSetReal(&result, 0);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    int status = buffer->Read(TypeArg(args, 1), &result);
    // Both the status and the value are tested. A stored -3 that was read successfully comes with
    // status 0 and is returned as data, and other failure statuses raise nothing here.
    if (status == BUFFER_BAD_ARGUMENT && KindOf(&result) == VALUE_REAL && result.val == BUFFER_READ_FAILED) {
        VXSetReal(&result, 0);
        VXError("Attempting to read from outside the buffer, returning 0");
    }
}

void F_BUFFER_Poke(RValue&, CInstance*, CInstance*, int, RValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    int offset = VXGetInt32(args, 1);
    // Poke has no status and never grows the buffer, so the script gets no result that tells
    // whether the value was written.
    buffer->Poke(offset, TypeArg(args, 2), &args[3]);
}

void F_BUFFER_Peek(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Peek leaves its value untouched when it cannot read, so this preset is what the script sees
    // for an unreadable offset. It differs from buffer_read, which returns 0 and raises an error.
    VXSetUndefined(&result);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    int offset = VXGetInt32(args, 1);
    buffer->Peek(offset, TypeArg(args, 2), &result);
}

void F_BUFFER_Seek(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    eBuffer_Seek base = eBuffer_Seek(VXGetInt32(args, 1));
    int offset = VXGetInt32(args, 2);
    // The result is the new position, which may lie past the end of the buffer (B2).
    VXSetReal(&result, buffer->Seek(base, offset));
}

void F_BUFFER_Save(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The result stays 0 on every path, because the bool returned by Save is not passed on.
    VXSetReal(&result, 0);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    buffer->Save(VXGetString(args, 1), 0, -1);
}

void F_BUFFER_Save_Ext(RValue&, CInstance*, CInstance*, int, RValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    const char* name = VXGetString(args, 1);
    int offset = VXGetInt32(args, 2);
    int size = VXGetInt32(args, 3);
    buffer->Save(name, offset, size);
}

void F_BUFFER_Load(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    const char* name = VXGetString(args, 0);
    // The default constructor makes an empty grow buffer, so the file's length need not be known
    // beforehand. Until AdoptIBuffer is called the object belongs to this function, which must
    // delete it if loading fails.
    IBuffer* buffer = new Buffer_Standard();
    if (!buffer->Load(name, 0, -1, 0)) {
        delete buffer;
        // A file that cannot be loaded is only written to the console. No script error is raised,
        // so the script goes on with -1 and has to test for it.
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        return;
    }
    VXSetRef(&result, BUFFER_REF_TAG, AdoptIBuffer(buffer));
}

void F_BUFFER_Load_Ext(RValue&, CInstance*, CInstance*, int, RValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    const char* name = VXGetString(args, 1);
    int offset = VXGetInt32(args, 2);
    // Loads the whole file, from file offset 0 with a negative count, to `offset` in the buffer.
    // The bool from Load is dropped, so a missing file raises no error here.
    buffer->Load(name, 0, -1, offset);
}

void F_BUFFER_Load_Partial(RValue&, CInstance*, CInstance*, int, RValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    const char* name = VXGetString(args, 1);
    int fileOffset = VXGetInt32(args, 2);
    int length = VXGetInt32(args, 3);
    int bufferOffset = VXGetInt32(args, 4);
    // The script's argument order matches Load: file offset, byte count, then buffer offset. A
    // negative length takes the rest of the file.
    buffer->Load(name, fileOffset, length, bufferOffset);
}

void F_BUFFER_Copy(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, 0);
    // The index is fetched without a range check so that an index outside the table gets the
    // source or destination text instead of the accessor's general one. The destination argument
    // is not looked at until the source has been found.
    int sourceIndex = BufferIndexArg(args, 0);
    IBuffer* source = BufferAt(sourceIndex, "Illegal Source Buffer Index %d");
    if (source == nullptr) return;
    int sourceOffset = VXGetInt32(args, 1);
    int size = VXGetInt32(args, 2);
    int destIndex = BufferIndexArg(args, 3);
    IBuffer* dest = BufferAt(destIndex, "Illegal Destination Buffer Index %d");
    if (dest == nullptr) return;
    // Two handles can name the same buffer, so the objects are compared and not the arguments.
    if (dest == source) {
        VXError("Source and Destination buffers can't be the same");
        return;
    }
    int destOffset = VXGetInt32(args, 4);
    source->Copy(sourceOffset, size, dest, destOffset, true);
}

void F_BUFFER_Copy_Stride(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, 0);
    int sourceIndex = VXGetInt32(args, 0);
    IBuffer* source = BufferAt(sourceIndex, "Illegal Source Buffer Index %d");
    if (source == nullptr) return;
    // Offsets, strides and counts are read as int32 but kept as int64. The largest product of
    // stride and count is about 2^62, so the sums below cannot overflow.
    int64_t sourceOffset = VXGetInt32(args, 1);
    int64_t size = VXGetInt32(args, 2);
    if (size < 0) {
        VXError("Size cannot be a negative number");
        return;
    }
    int64_t stride = VXGetInt32(args, 3);
    int64_t count = VXGetInt32(args, 4);
    if (count < 0) {
        VXError("Count cannot be a negative number");
        return;
    }
    int destIndex = VXGetInt32(args, 5);
    IBuffer* dest = BufferAt(destIndex, "Illegal Destination Buffer Index %d");
    if (dest == nullptr) return;
    if (dest == source) {
        VXError("Source and Destination buffers can't be the same");
        return;
    }
    int64_t destOffset = VXGetInt32(args, 6);
    int64_t destStride = VXGetInt32(args, 7);

    // A negative offset counts back from the end of the capacity, not of the used bytes. With
    // capacity 10, -1 becomes 9, -25 becomes (10 - 5) % 10 = 5 and -10 becomes 0. The last modulo
    // is what turns a full 10 back into 0. With capacity 0 the offset stays negative and the copy
    // loop stops on it.
    auto normalise = [](int64_t offset, int64_t capacity) {
        return offset < 0 && capacity > 0 ? (capacity + offset % capacity) % capacity : offset;
    };
    sourceOffset = normalise(sourceOffset, source->m_size);
    // This must come before the resize below, so that a negative offset refers to the end of the
    // destination as the script knew it and not to the enlarged one.
    destOffset = normalise(destOffset, dest->m_size);
    // An empty copy has to leave before the growth step. With count 0 and a destination stride of
    // -4, the span would be -4 * -1 = 4 and would enlarge the buffer for nothing.
    if (count == 0 || size == 0) return;
    if (dest->m_type == eBuffer_Format_Grow) {
        // The growth is worked out once for the whole copy. With offset 8, destination stride 16,
        // count 3 and size 4, the span is 32 and 44 bytes are needed. For a negative stride the
        // first run lies highest, so the span counts as 0. A need above BUFFER_MAX_SIZE leaves the
        // size alone, and the loop then stops at the end of the buffer.
        int64_t span = destStride * (count - 1);
        int64_t needed = destOffset + (span > 0 ? span : 0) + size;
        if (needed > int64_t(dest->m_size) && needed <= BUFFER_MAX_SIZE) dest->Resize(int(needed));
    }
    // Taken after the resize, since that changes the destination's capacity.
    const int64_t scap = source->m_size, dcap = dest->m_size;
    const bool swrap = source->m_type == eBuffer_Format_Wrap, dwrap = dest->m_type == eBuffer_Format_Wrap;
    // Run i begins at offset + i * stride on each side. With size 2, source stride 4, destination
    // stride 2 and count 3, source bytes 0, 1, 4, 5, 8, 9 are packed into destination bytes 0 to
    // 5. Copying byte by byte lets a single run cross the end of a wrap buffer: capacity 4 and
    // offset 3 read byte 3, then byte 0.
    for (int64_t i = 0; i < count; ++i) {
        for (int64_t j = 0; j < size; ++j) {
            int64_t s = sourceOffset + i * stride + j;
            int64_t d = destOffset + i * destStride + j;
            if (s < 0 || s >= scap) {
                // Without wrapping, the first byte out of range ends the whole copy, not just its
                // run; what was copied before stays. The zero test guards the modulo below. Adding
                // the capacity after the first modulo brings a negative position, which a negative
                // stride can produce, back into range.
                if (!swrap || scap == 0) return;
                s = ((s % scap) + scap) % scap;
            }
            if (d < 0 || d >= dcap) {
                if (!dwrap || dcap == 0) return;
                d = ((d % dcap) + dcap) % dcap;
            }
            dest->m_pData[d] = source->m_pData[s];
            // The used size is raised with each byte, so B1 also holds when the copy ends early.
            if (uint32_t(d + 1) > dest->m_usedSize) dest->m_usedSize = uint32_t(d + 1);
        }
    }
}

void F_BUFFER_Exists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetBool(&result, false);
    const RValue* v = &args[0];
    // Unsuitable kinds are answered with false and no error, so a script can test any value. For
    // the same reason the index is worked out by hand below and not through BufferArg.
    if (!HandleLikeKind(v)) return;
    int index = -1;
    if (KindOf(v) == VALUE_REF) {
        // A reference to something else, such as a surface with index 3, keeps index -1 and gives
        // false, even if a buffer with index 3 exists.
        if (uint32_t(uint64_t(v->v64) >> 32) == BUFFER_REF_TAG) index = int32_t(uint32_t(v->v64));
    } else if (KindOf(v) == VALUE_STRING) {
        double d = 0;
        // Text that is not a number leaves index -1, so "3" can name a buffer while "abc" gives
        // false.
        if (tryParseDouble(RValueText(v), d)) index = RealToInt32(d);
    } else {
        index = int(INT64_RValue(v));
    }
    VXSetBool(&result, GetIBuffer(index) != nullptr);
}

void F_BUFFER_Get_Type(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    // This filters by kind only. A number without a live buffer, or a reference to something other
    // than a buffer, still raises an error in BufferArg.
    if (!HandleLikeKind(&args[0])) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer != nullptr) VXSetReal(&result, buffer->m_type);
}

void F_BUFFER_Get_Alignment(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    if (!HandleLikeKind(&args[0])) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer != nullptr) VXSetReal(&result, buffer->m_alignment);
}

void F_BUFFER_Fill(RValue&, CInstance*, CInstance*, int, RValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    int offset = VXGetInt32(args, 1);
    eBuffer_Type type = TypeArg(args, 2);
    int size = VXGetInt32(args, 4);
    // The script passes the value before the size, so args[3] is the value and args[4] the size.
    // The stride of -1 and the zeroing of gaps are fixed here; scripts cannot choose them.
    buffer->Fill(offset, size, type, &args[3], -1, true);
}

void F_BUFFER_Get_Size(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    IBuffer* buffer = BufferArg(args, 0);
    // This is the capacity. The bytes actually written are reported by buffer_get_used_size and
    // may be fewer.
    if (buffer != nullptr) VXSetReal(&result, buffer->m_size);
}

void F_BUFFER_Tell(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    IBuffer* buffer = BufferArg(args, 0);
    // The position can be larger than buffer_get_size, because seeking never clamps it upwards
    // (B2).
    if (buffer != nullptr) VXSetReal(&result, buffer->m_position);
}

void F_BUFFER_Resize(RValue&, CInstance*, CInstance*, int, RValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    buffer->Resize(VXGetInt32(args, 1));
}

namespace {

// buffer, offset, size: one of the range operations writing the result.
void RangeOperation(RValue& result, RValue* args, void (IBuffer::*operation)(RValue*, int, int)) {
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    int offset = VXGetInt32(args, 1);
    int size = VXGetInt32(args, 2);
    (buffer->*operation)(&result, offset, size);
}

}  // namespace

void F_BUFFER_MD5(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The operation is passed as a member pointer, which still dispatches virtually, so an
    // override in a buffer class would be the one called. MD5, SHA1, CRC32 and Base64encode share
    // the signature that RangeOperation needs.
    RangeOperation(result, args, &IBuffer::MD5);
}

void F_BUFFER_SHA1(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RangeOperation(result, args, &IBuffer::SHA1);
}

void F_BUFFER_CRC32(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RangeOperation(result, args, &IBuffer::CRC32);
}

void F_BUFFER_Base64_Encode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RangeOperation(result, args, &IBuffer::Base64encode);
}

void F_BUFFER_Base64_Decode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Failure is a buffer reference with index -1, unlike buffer_load, which returns the number
    // -1.
    VXSetRef(&result, BUFFER_REF_TAG, -1);
    const char* text = VXGetString(args, 0);
    IBuffer* buffer = new Buffer_Standard();
    // Base64decode is true only if at least one byte came out, so text that decodes to nothing
    // creates no buffer, and the temporary object is deleted here.
    if (!buffer->Base64decode(text, 0, -1)) {
        delete buffer;
        return;
    }
    VXSetRef(&result, BUFFER_REF_TAG, AdoptIBuffer(buffer));
}

void F_BUFFER_Base64_Decode_Ext(RValue&, CInstance*, CInstance*, int, RValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    const char* text = VXGetString(args, 1);
    int offset = VXGetInt32(args, 2);
    // Decodes into an existing buffer. Whether anything was decoded is not reported to the script.
    buffer->Base64decode(text, offset, -1);
}

void F_BUFFER_Sizeof(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, IBuffer::SizeOf(TypeArg(args, 0)));
}

void F_BUFFER_Get_Address(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    // This is the address of the first data byte, which need not be the start of the raw block
    // that holds it.
    VXSetPtr(&result, buffer->m_pData);
}

namespace {

// The surface argument; -1 after "surface does not exist %d".
int SurfaceArg(RValue* args, int i) {
    int surface = VXGetRef(args, i, kSurfaceTag, 0, nullptr, true);
    SBufferSurface s;
    // `s` is filled only to learn whether the surface exists. If the graphics layer has not
    // supplied surfaceGet, every surface counts as missing.
    if (g_BufferGraphics.surfaceGet == nullptr || surface < 0 || !g_BufferGraphics.surfaceGet(surface, &s)) {
        VXError("surface does not exist %d", surface);
        return -1;
    }
    return surface;
}

// The buffer (args[0]) and surface (args[1]) of the surface built-ins, in that
// order; null after an error.
IBuffer* BufferAndSurfaceArgs(RValue* args, int& surface) {
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return nullptr;
    surface = SurfaceArg(args, 1);
    return surface < 0 ? nullptr : buffer;
}

}  // namespace

void F_BUFFER_Get_Surface(RValue&, CInstance*, CInstance*, int, RValue* args) {
    int surface = -1;
    IBuffer* buffer = BufferAndSurfaceArgs(args, surface);
    if (buffer == nullptr) return;
    // GetSurface takes no offset, so the script's offset is set as the buffer position first, and
    // the script's own position is lost. The seek comes after both argument checks, so a missing
    // surface does not move the position.
    buffer->Seek(eBuffer_Start, VXGetInt32(args, 2));
    buffer->GetSurface(surface);
}

void F_BUFFER_Get_Surface_Depth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetBool(&result, false);
    int surface = -1;
    IBuffer* buffer = BufferAndSurfaceArgs(args, surface);
    if (buffer == nullptr) return;
    // As in buffer_get_surface, the offset travels through the buffer position.
    buffer->Seek(eBuffer_Start, VXGetInt32(args, 2));
    VXSetBool(&result, buffer->GetSurfaceDepth(surface));
}

void F_BUFFER_Set_Surface(RValue&, CInstance*, CInstance*, int, RValue* args) {
    int surface = -1;
    IBuffer* buffer = BufferAndSurfaceArgs(args, surface);
    if (buffer == nullptr) return;
    // In this direction the offset is a parameter, so nothing is sought here.
    buffer->SetSurface(surface, VXGetInt32(args, 2));
}

// Unlike its neighbours this one does not check the surface: a surface that does
// not exist is SetSurfaceDepth's false.
void F_BUFFER_Set_Surface_Depth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetBool(&result, false);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    // The surface index is fetched without a range check and passed on even if it names no
    // surface.
    int surface = VXGetRef(args, 1, kSurfaceTag, 0, nullptr, true);
    VXSetBool(&result, buffer->SetSurfaceDepth(surface, VXGetInt32(args, 2)));
}

void F_BUFFER_Get_Used_Size(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer != nullptr) VXSetReal(&result, buffer->m_usedSize);
}

void F_BUFFER_Set_Used_Size(RValue&, CInstance*, CInstance*, int, RValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    int size = VXGetInt32(args, 1);
    if (size < 0) {
        VXError("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    // The used size can only be raised here, and never beyond the capacity. With 10 bytes used and
    // a capacity of 64, a request of 4 keeps 10, 20 gives 20 and 100 gives 64.
    buffer->m_usedSize = std::min(std::max(buffer->m_usedSize, uint32_t(size)), buffer->m_size);
}

void F_BUFFER_Create_From_Vertex_Buffer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetRef(&result, BUFFER_REF_TAG, -1);
    static const char kName[] = "buffer_create_from_vertex_buffer";
    VertexSource src;
    if (!VertexBufferArg(args, 0, "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.", kName,
                         "create buffer from", src))
        return;
    eBuffer_Format type = eBuffer_Format(VXGetInt32(args, 1));
    int alignment = VXGetInt32(args, 2);
    if (alignment < 1 || alignment > 1024) {
        VXError("buffer_create_from_vertex_buffer: Illegal alignment size");
        return;
    }
    // VertexBufferArg lets a bad stride through, and this variant does not call VertexRangeChecks,
    // so it must test the stride itself before the length is computed from it.
    if (src.stride <= 0) {  // no usable vertex format: nothing to copy
        VXError("buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.");
        return;
    }
    int index = BufferFromVertices(src, 0, src.vb.vertexCount, type, alignment);
    if (index >= 0) VXSetRef(&result, BUFFER_REF_TAG, index);
}

void F_BUFFER_Create_From_Vertex_Buffer_Ext(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetRef(&result, BUFFER_REF_TAG, -1);
    static const char kName[] = "buffer_create_from_vertex_buffer_ext";
    VertexSource src;
    if (!VertexBufferArg(args, 0, "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.", kName,
                         "create buffer from", src))
        return;
    eBuffer_Format type = eBuffer_Format(VXGetInt32(args, 1));
    int alignment = VXGetInt32(args, 2);
    if (alignment < 1 || alignment > 1024) {
        VXError("buffer_create_from_vertex_buffer_ext: Illegal alignment size");
        return;
    }
    int first = VXGetInt32(args, 3);
    int count = VXGetInt32(args, 4);
    // This also rejects a bad stride, which BufferFromVertices relies on.
    if (!VertexRangeChecks(kName, first, count, src)) return;
    // Cuts the count to the vertices that remain after `first`, so the copy cannot read past the
    // vertex data.
    int64_t vertices = std::min<int64_t>(count, int64_t(src.vb.vertexCount) - first);
    int index = BufferFromVertices(src, first, vertices, type, alignment);
    if (index >= 0) VXSetRef(&result, BUFFER_REF_TAG, index);
}

void F_BUFFER_Copy_From_Vertex_Buffer(RValue&, CInstance*, CInstance*, int, RValue* args) {
    static const char kName[] = "buffer_copy_from_vertex_buffer";
    VertexSource src;
    if (!VertexBufferArg(args, 0, "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index", kName, "copy from",
                         src))
        return;
    int first = VXGetInt32(args, 1);
    int count = VXGetInt32(args, 2);
    if (!VertexRangeChecks(kName, first, count, src)) return;
    // The destination is looked up only after the vertex range has passed, so a bad range is
    // reported first when both are wrong.
    IBuffer* dest = GetIBuffer(BufferIndexArg(args, 3));
    if (dest == nullptr) {
        VXError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
        return;
    }
    int destOffset = VXGetInt32(args, 4);
    int64_t vertices = std::min<int64_t>(count, int64_t(src.vb.vertexCount) - first);
    int64_t length = vertices * src.stride;
    // The length is narrowed to int in the call below. A longer run copies nothing and raises no
    // error.
    if (length > BUFFER_MAX_SIZE) return;
    // Growing is allowed for a grow buffer and also for a buffer of any type whose size is still
    // 0, while a wrap buffer continues at byte 0. Other buffers keep their size.
    IBuffer::CopyMemoryToBuffer(dest, src.vb.data + int64_t(first) * src.stride, int(length), 0, -1, destOffset,
                                dest->m_type == eBuffer_Format_Grow || dest->m_size == 0,
                                dest->m_type == eBuffer_Format_Wrap, false);
}

namespace {

// The new buffer of a compression result (no-buffer handle when empty).
void AdoptBlock(RValue& result, unsigned char* block, unsigned int length, const IBuffer* like) {
    // Takes over `block`: it is either freed here or handed to the new buffer, so callers must not
    // touch it afterwards. When it is empty, `result` keeps the handle with index -1 that the
    // caller set beforehand.
    if (block == nullptr || length == 0) {
        KV_FREE(block);
        return;
    }
    // The new buffer takes the type and alignment of the buffer it came from, so compressing a
    // wrap buffer gives a wrap buffer. Passing true hands over ownership of the block.
    int index = AllocateIBuffer(block, int(length), true, like->m_type, int(like->m_alignment));
    if (like->m_type == eBuffer_Format_Fast) KV_FREE(block);  // the fast buffer holds a copy
    VXSetRef(&result, BUFFER_REF_TAG, index);
}

}  // namespace

void F_BUFFER_Compress(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetRef(&result, BUFFER_REF_TAG, -1);
    // The lookup is done without BufferArg so that a missing buffer gets this function's own
    // message.
    IBuffer* buffer = GetIBuffer(BufferIndexArg(args, 0));
    if (buffer == nullptr) {
        VXError("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    int offset = VXGetInt32(args, 1);
    int size = VXGetInt32(args, 2);
    unsigned int length = 0;
    // The block comes from the memory manager, which is why AdoptBlock can release it with
    // KV_FREE.
    unsigned char* block = buffer->Compress(offset, size, length);
    AdoptBlock(result, block, length, buffer);
}

void F_BUFFER_Decompress(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetRef(&result, BUFFER_REF_TAG, -1);
    IBuffer* buffer = GetIBuffer(BufferIndexArg(args, 0));
    if (buffer == nullptr) {
        VXError("Error in buffer_decompress(): Illegal Buffer Index");
        return;
    }
    unsigned int length = 0;
    // Decompress works on the used bytes, so unlike buffer_compress it takes no offset or size.
    unsigned char* block = buffer->Decompress(length);
    AdoptBlock(result, block, length, buffer);
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void InitBufferFileFunctions() {
    // The locks are set up before the first built-in that depends on the buffer table is
    // registered.
    InitBufferLocks();
    // The number is the argument count. It must cover the highest args index that the function
    // reads, because the built-ins ignore the count they are given and index args directly:
    // buffer_create reads args[0] to args[2], so it is 3.
    Function_Add("buffer_create", F_BUFFER_Create, 3, false);
    Function_Add("buffer_delete", F_BUFFER_Delete, 1, false);
    Function_Add("buffer_write", F_BUFFER_Write, 3, false);
    Function_Add("buffer_read", F_BUFFER_Read, 2, false);
    Function_Add("buffer_poke", F_BUFFER_Poke, 4, false);
    Function_Add("buffer_peek", F_BUFFER_Peek, 3, false);
    Function_Add("buffer_seek", F_BUFFER_Seek, 3, false);
    Function_Add("buffer_save", F_BUFFER_Save, 2, false);
    Function_Add("buffer_save_ext", F_BUFFER_Save_Ext, 4, false);
    Function_Add("buffer_load", F_BUFFER_Load, 1, false);
    Function_Add("buffer_load_ext", F_BUFFER_Load_Ext, 3, false);
    Function_Add("buffer_load_partial", F_BUFFER_Load_Partial, 5, false);
}

void InitBufferDataFunctions() {
    // The locks are not set up here, so InitBufferFileFunctions must also have run before a script
    // calls any of these.
    Function_Add("buffer_copy", F_BUFFER_Copy, 5, false);
    Function_Add("buffer_copy_stride", F_BUFFER_Copy_Stride, 8, false);
    Function_Add("buffer_exists", F_BUFFER_Exists, 1, false);
    Function_Add("buffer_get_type", F_BUFFER_Get_Type, 1, false);
    Function_Add("buffer_get_alignment", F_BUFFER_Get_Alignment, 1, false);
    Function_Add("buffer_fill", F_BUFFER_Fill, 5, false);
    Function_Add("buffer_get_size", F_BUFFER_Get_Size, 1, false);
    Function_Add("buffer_tell", F_BUFFER_Tell, 1, false);
    Function_Add("buffer_resize", F_BUFFER_Resize, 2, false);
    Function_Add("buffer_md5", F_BUFFER_MD5, 3, false);
    Function_Add("buffer_sha1", F_BUFFER_SHA1, 3, false);
    Function_Add("buffer_crc32", F_BUFFER_CRC32, 3, false);
    Function_Add("buffer_base64_encode", F_BUFFER_Base64_Encode, 3, false);
    Function_Add("buffer_base64_decode", F_BUFFER_Base64_Decode, 1, false);
    Function_Add("buffer_base64_decode_ext", F_BUFFER_Base64_Decode_Ext, 3, false);
    Function_Add("buffer_sizeof", F_BUFFER_Sizeof, 1, false);
    Function_Add("buffer_get_address", F_BUFFER_Get_Address, 1, false);
    Function_Add("buffer_get_surface", F_BUFFER_Get_Surface, 3, false);
    Function_Add("buffer_get_surface_depth", F_BUFFER_Get_Surface_Depth, 3, false);
    Function_Add("buffer_set_surface", F_BUFFER_Set_Surface, 3, false);
    Function_Add("buffer_set_surface_depth", F_BUFFER_Set_Surface_Depth, 3, false);
    Function_Add("buffer_get_used_size", F_BUFFER_Get_Used_Size, 1, false);
    Function_Add("buffer_set_used_size", F_BUFFER_Set_Used_Size, 2, false);
    Function_Add("buffer_create_from_vertex_buffer", F_BUFFER_Create_From_Vertex_Buffer, 3, false);
    Function_Add("buffer_create_from_vertex_buffer_ext", F_BUFFER_Create_From_Vertex_Buffer_Ext, 5, false);
    Function_Add("buffer_copy_from_vertex_buffer", F_BUFFER_Copy_From_Vertex_Buffer, 5, false);
    Function_Add("buffer_compress", F_BUFFER_Compress, 3, false);
    Function_Add("buffer_decompress", F_BUFFER_Decompress, 1, false);
}
