#pragma once
// The byte form of managed instances inside a saved rollback frame: each
// instance's built-in state, its variables and every script value reachable
// from them. One writer or reader serves one whole image, so that a struct
// or array reachable from several places is written once and comes back
// shared. Main thread only.
//
//  R1. Little-endian fields packed without alignment; texts are their bytes
//      and one 0 (a missing text is written as the text 0x04).
//  R2. Arrays and non-instance objects carry a marker: 0 new (an id and the
//      body follow), 1 seen before (its id), 2 the owner itself, 3 a null
//      array (length 0 follows).
//  R3. Typed references name instances by their position in the saved list;
//      a reference to anything else is stored as the four bytes 05 00 00 00
//      and reads back as undefined.
//  R4. The reader checks every count, length and text against the bytes
//      left. The first fault (bytes missing, a kind or marker that cannot
//      be, a position outside the list) stops all further reading; the
//      operation that owns the reader raises it once as a script error,
//      after its own clean-up.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/script/value/value.h"

class CInstance;
class StructVarsMap;
class VXObjectBase;
struct RefDynamicArrayOfRValue;
namespace sequences {
class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;
}  // namespace sequences

namespace Rollback {

// A growing byte string with the typed writes of R1.
class ByteWriter {
public:
    // Reserves what the last writer of the process came to (frames of a game
    // are alike in size), at least 128 bytes.
    ByteWriter() { m_bytes.reserve(s_sizeHint); }
    ~ByteWriter() { Remember(); }
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void S16(int16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void S32(int32_t v) { Raw(&v, 4); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void Text(const char* text);
    void Raw(const void* data, size_t n);
    void PatchS32(size_t at, int32_t v);
    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // The bytes, taken out of the writer.
    std::vector<uint8_t> Take() {
        Remember();
        return std::move(m_bytes);
    }

private:
    void Remember() {
        if (m_bytes.size() > 128) s_sizeHint = m_bytes.size() + m_bytes.size() / 8;
    }
    std::vector<uint8_t> m_bytes;
    static inline size_t s_sizeHint = 128;
};

// Reads over bytes it does not own (R4): past the end, or after a fault,
// every read gives 0 and Failed() is true; Fail keeps the first reason.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t U8();
    int16_t S16();
    uint32_t U32();
    int32_t S32();
    float F32();
    double F64();
    uint64_t U64();
    // The text up to its 0 (not included); empty and a fault when no 0 ends it.
    std::string Text();
    // The same in place: the view's data is followed by its 0 in the bytes
    // read (so it is a C text too), valid while they are.
    std::string_view TextView();
    bool Bytes(void* out, size_t n);
    // A count of items of at least `minBytes` each that the bytes left can
    // hold; otherwise a fault naming `what`, and false.
    bool CheckCount(int64_t count, size_t minBytes, const char* what);
    void Fail(const std::string& why);
    bool Failed() const { return m_failed; }
    // The first fault's message, empty while none; Position() is where
    // reading stopped.
    const std::string& Error() const { return m_error; }
    size_t Position() const { return m_pos; }
    size_t Left() const { return m_pos < m_size ? m_size - m_pos : 0; }

private:
    bool Take(void* out, size_t n);
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
    std::string m_error;
};

// Writes instance records and values. The owner is the instance whose
// record is written (null for a value encoded on its own).
class InstanceSerializingContext {
public:
    explicit InstanceSerializingContext(const std::vector<CInstance*>& instances);

    bool SerializeInstance(ByteWriter& out, CInstance* inst);
    // The variable block of an object that is its own owner.
    bool SerializeVariables(ByteWriter& out, VXObjectBase* object);
    bool SerializeRValue(ByteWriter& out, VXObjectBase* owner, const RValue* value);
    // The first value that could not be stored, empty while none.
    const std::string& Error() const { return m_error; }

private:
    // The variable block of `object` (its count, then its entries).
    bool SerializeBlock(ByteWriter& out, VXObjectBase* owner, VXObjectBase* object);
    // The entries of a variable block (not the count), adding their number
    // to `count`; true for a null map.
    bool SerializeHashMap(ByteWriter& out, VXObjectBase* owner, const StructVarsMap* map, int32_t& count);
    // One entry, name and value; nothing and false for an unset value.
    bool SerializeVariable(ByteWriter& out, VXObjectBase* owner, int32_t slot, const RValue* value);
    bool SerializeVXArray(ByteWriter& out, VXObjectBase* owner, RefDynamicArrayOfRValue* array);
    bool SerializeVXObject(ByteWriter& out, VXObjectBase* owner, const RValue* value);
    // The marker; true when no body follows (markers 1 and 2).
    bool SerializeRef(ByteWriter& out, VXObjectBase* owner, VXObjectBase* target);
    // The bodies of the curve classes (no marker, no variable block).
    bool Serialize(ByteWriter& out, VXObjectBase* owner, const sequences::CAnimCurve* curve);
    bool Serialize(ByteWriter& out, VXObjectBase* owner, const sequences::CAnimCurveChannel* channel);
    bool Serialize(ByteWriter& out, VXObjectBase* owner, const sequences::CCurvePoint* point);
    // Raises `why` as a runtime error; false when it was not thrown.
    bool Refuse(const std::string& why);

    int32_t m_nextId = 0;
    std::vector<std::pair<int32_t, RValue*>> m_scratch;  // a block's variables, reused
    std::unordered_map<const VXObjectBase*, int32_t> m_written;
    std::unordered_map<int32_t, int32_t> m_positions;  // instance id -> position in the list
    std::string m_error;
};

// Reads what the writer wrote. The id list names, position by position, the
// instance ids of the saved instances; empty when there is none.
class InstanceDeserializingContext {
public:
    InstanceDeserializingContext(ByteReader& in, std::vector<int32_t> ids);

    // One record into an instance: `create` when the instance was made for
    // it (its object is set from the record). False once the reader failed.
    bool DeserializeInstance(CInstance* inst, bool create);
    // One value into `out` (which holds nothing): owner and container as the
    // record being read gives them.
    bool DeserializeRValue(VXObjectBase* owner, VXObjectBase* container, RValue* out);
    // Fills instance references that named instances not yet read.
    void PerformPostfix();
    ByteReader& In() { return m_in; }

private:
    struct LoadPostfix {
        VXObjectBase* holder;  // the object whose cell, element or bound self is filled
        int32_t slot;          // the cell's slot, the element's index, or -1 for a bound self
        bool element;          // an array element (holder is the array's proxy)
        int32_t id, object;
    };
    // Where the value being read will end up, for a postfix.
    struct Place {
        VXObjectBase* holder = nullptr;
        int32_t slot = -1;
        bool element = false;
    };
    bool DeserializeVariables(VXObjectBase* owner, VXObjectBase* object);
    // One entry of a variable block, set on `target` (its container).
    bool DeserializeVariable(VXObjectBase* owner, VXObjectBase* target);
    bool DeserializeValueAt(VXObjectBase* owner, VXObjectBase* container, RValue* out, const Place& place);
    bool DeserializeVXArray(VXObjectBase* owner, VXObjectBase* container, RValue* out);
    bool DeserializeVXObject(VXObjectBase* owner, VXObjectBase* container, RValue* out, const Place& place);
    // The marker: true when the value is complete (no body follows).
    bool DeserializeRef(VXObjectBase* owner, VXObjectBase* container, RValue* out, int32_t kind, bool* isNew);
    VXObjectBase* CreateObjectBase(RValue* out, int32_t kind, VXObjectBase* container);
    // The curve-class bodies into an existing object.
    bool Deserialize(VXObjectBase* owner, VXObjectBase* container, sequences::CAnimCurve* curve);
    bool Deserialize(VXObjectBase* owner, VXObjectBase* container, sequences::CAnimCurveChannel* channel);
    bool Deserialize(VXObjectBase* owner, VXObjectBase* container, sequences::CCurvePoint* point);

    ByteReader& m_in;
    std::vector<int32_t> m_ids;
    std::unordered_map<int32_t, VXObjectBase*> m_read;
    std::vector<LoadPostfix> m_postfix;
};

// The live instance with that id, or null.
CInstance* findInstance(int32_t id);

// The order of variable entries: ascending slot.
bool HashMapComparator(const std::pair<int32_t, RValue*>& a, const std::pair<int32_t, RValue*>& b);

// A value encoded on its own (a player's preferences) and read back.
std::vector<uint8_t> SerializeValue(const RValue* value, std::string* error);
// False with the reason in *error for bytes that do not hold one value.
bool DeserializeValue(const uint8_t* data, size_t size, RValue* out, std::string* error);

}  // namespace Rollback
