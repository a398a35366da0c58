// The text form of the data structures (rules X1-X5 of ds_text.h): the value
// encoding, its checked reader, and the WriteToString / ReadFromString of
// every structure class.
#include "runtime/ds/ds_text.h"

#include <bit>
#include <cstring>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_queues.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"

static_assert(std::endian::native == std::endian::little, "the form's numbers are copied as in memory");

namespace {

// Versions written (X1); each reader accepts base + 1 .. base + 3.
constexpr int kStackBase = 100, kQueueBase = 200, kListBase = 300, kMapBase = 400, kPriorityBase = 500, kGridBase = 600;

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

void WriteValueAt(CStream& s, const RValue& v, int depth) {
    const uint32_t kind = v.kind & KIND_MASK;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        s.WriteInteger(int32_t(kind));
        s.WriteReal(v.val);
        return;
    case VALUE_STRING:
        s.WriteInteger(int32_t(kind));
        s.WriteString(RValueText(&v));
        return;
    case VALUE_ARRAY: {
        if (depth >= DS_TEXT_MAX_DEPTH) {
            // X5: an array this deep (or one that holds itself) ends here.
            dbg_csol->Output("Attempting to WriteValue for an array nested deeper than %d\n", DS_TEXT_MAX_DEPTH);
            s.WriteInteger(int32_t(VALUE_UNDEFINED));
            return;
        }
        const RefDynamicArrayOfRValue* a = v.pRefArray;
        const int32_t n = a != nullptr ? a->length : 0;
        s.WriteInteger(int32_t(kind));
        s.WriteInteger(n);
        for (int32_t i = 0; i < n; ++i) WriteValueAt(s, a->m_Array[i], depth + 1);
        return;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        s.WriteInteger(int32_t(kind));
        s.WriteInteger64(v.v64);
        return;
    case VALUE_INT32:
        s.WriteInteger(int32_t(kind));
        s.WriteInteger(v.v32);
        return;
    case VALUE_UNDEFINED:
        s.WriteInteger(int32_t(kind));
        return;
    default:
        s.WriteInteger(int32_t(kind));
        dbg_csol->Output("Attempting to WriteValue for unsupported type %d\n", int(v.kind));
        return;
    }
}

// The new text of everything written (the caller frees it).
const char* Spell(const CStream& s) {
    char* text = nullptr;
    s.ConvertToString(text);
    return text;
}

// A stream sized for roughly `values` values, so that small structures do
// not grow it several times.
int64_t FirstSize(int64_t values) { return values < 64 ? 256 : values < (1 << 16) ? values * 16 : 1 << 20; }

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

// A checked cursor over decoded bytes (X4): every read fails, moving
// nothing, when fewer bytes remain than it needs.
class TextIn {
public:
    TextIn() = default;
    TextIn(const unsigned char* begin, const unsigned char* end) : m_p(begin), m_end(end) {}

    int64_t Remaining() const { return m_end - m_p; }
    const unsigned char* Position() const { return m_p; }

    bool Int32(int32_t* v) { return Take(v, 4); }
    bool Int64(int64_t* v) { return Take(v, 8); }
    bool Real(double* v) { return Take(v, 8); }
    // A count of items that take at least `minBytes` each: false when it is
    // negative, beyond DS_MAX_ELEMENTS or more than the rest can hold.
    bool Count(int32_t* n, int64_t minBytes) {
        return Int32(n) && *n >= 0 && *n <= DS_MAX_ELEMENTS && int64_t(*n) * minBytes <= Remaining();
    }
    // `n` raw bytes (n checked by the caller with Count).
    const unsigned char* Bytes(int32_t n) {
        const unsigned char* p = m_p;
        m_p += n;
        return p;
    }

private:
    bool Take(void* v, int n) {
        if (Remaining() < n) return false;
        std::memcpy(v, m_p, size_t(n));
        m_p += n;
        return true;
    }

    const unsigned char* m_p = nullptr;
    const unsigned char* m_end = nullptr;
};

// Fewest bytes one value takes in a mode: its kind, or kind + real + string
// length in the legacy form.
int64_t MinValueBytes(int mode) { return mode == DS_TEXT_LEGACY ? 16 : 4; }

// A string value of n bytes (up to the first zero byte: script strings hold
// none). `out` holds nothing.
void MakeString(RValue* out, const unsigned char* bytes, int32_t n) {
    const void* zero = n > 0 ? std::memchr(bytes, 0, size_t(n)) : nullptr;
    const size_t len = zero != nullptr ? size_t(static_cast<const unsigned char*>(zero) - bytes) : size_t(n);
    char* text = static_cast<char*>(MemoryManager::Alloc(len + 1, __FILE__, __LINE__, false));
    if (len > 0) std::memcpy(text, bytes, len);
    text[len] = '\0';
    out->pRefString = RefString::Create(text, uint32_t(len));
    out->flags = 0;
    out->kind = VALUE_STRING;
}

// A missing (count 0) string reads as the empty string.
bool ReadStringPayload(TextIn& in, RValue* out) {
    int32_t n = 0;
    if (!in.Count(&n, 1)) return false;
    MakeString(out, in.Bytes(n), n);
    return true;
}

bool ReadInto(TextIn& in, RValue* out, int mode, int depth);

// `out` becomes a new array of n values read in `mode`.
bool ReadElements(TextIn& in, RValue* out, int32_t n, int mode, int depth) {
    if (depth >= DS_TEXT_MAX_DEPTH) return false;
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    a->m_Owner = g_CurrentArrayOwner;
    if (n > 0) {
        ARRAY_SetCapacity(a, n);  // cells start as real 0
        a->length = n;
    }
    out->pRefArray = a;
    out->flags = 0;
    out->kind = VALUE_ARRAY;
    DS_WriteBarrier barrier(ArrayProxyObject(a->m_pProxy));
    for (int32_t i = 0; i < n; ++i)
        if (!ReadInto(in, &a->m_Array[i], mode, depth + 1)) return false;
    return true;
}

// `out` becomes an array of `rows` arrays, each an int32 length and values.
bool ReadRows(TextIn& in, RValue* out, int32_t rows, int mode, int depth) {
    if (depth >= DS_TEXT_MAX_DEPTH) return false;
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    a->m_Owner = g_CurrentArrayOwner;
    if (rows > 0) {
        ARRAY_SetCapacity(a, rows);
        a->length = rows;
    }
    out->pRefArray = a;
    out->flags = 0;
    out->kind = VALUE_ARRAY;
    DS_WriteBarrier barrier(ArrayProxyObject(a->m_pProxy));
    for (int32_t r = 0; r < rows; ++r) {
        int32_t n = 0;
        if (!in.Count(&n, MinValueBytes(mode))) return false;
        if (!ReadElements(in, &a->m_Array[r], n, mode, depth + 1)) return false;
    }
    return true;
}

// One value into `out`, which holds nothing (X2, X3). False when the bytes
// run out or a count does not fit (X4); `out` then holds what was built so
// far and the caller releases it.
bool ReadInto(TextIn& in, RValue* out, int mode, int depth) {
    SetUndefined(out);
    int32_t kind = 0;
    if (!in.Int32(&kind)) return false;
    if (mode == DS_TEXT_LEGACY) {
        double ignored;
        return in.Real(&ignored) && ReadStringPayload(in, out);
    }
    const uint32_t k = uint32_t(kind);
    const bool rows = mode == DS_TEXT_ROWS;
    switch (k) {
    case VALUE_REAL:
    case VALUE_BOOL:
        if (rows && k == VALUE_BOOL) break;  // the x01 form carried no payload
        if (!in.Real(&out->val)) return false;
        out->kind = k;
        return true;
    case VALUE_STRING:
        return ReadStringPayload(in, out);
    case VALUE_ARRAY: {
        int32_t n = 0;
        if (!in.Count(&n, 4)) return false;
        if (mode == DS_TEXT_CURRENT) return ReadElements(in, out, n, mode, depth);
        if (mode == DS_TEXT_TWO_SHAPE && n == 1) {
            if (!in.Count(&n, MinValueBytes(mode))) return false;
            return ReadElements(in, out, n, mode, depth);
        }
        return ReadRows(in, out, n, mode, depth);
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        if (rows) break;
        if (!in.Int64(&out->v64)) return false;
        out->kind = k;
        return true;
    case VALUE_INT32:
        if (rows) break;
        if (!in.Int32(&out->v32)) return false;
        out->kind = k;
        return true;
    case VALUE_UNDEFINED:
        return true;
    default:
        // x01 kinds without a payload: only those whose zero payload is a
        // value of their own are kept (below); anything else (objects,
        // vectors, accessors, marked or unknown kinds) would be a dangling
        // value and becomes undefined.
        if (!rows) dbg_csol->Output("Attempting to ReadValue for unsupported type %d\n", kind);
        return true;
    }
    // x01: the kind is kept with a zero payload.
    out->v64 = 0;
    out->kind = k;
    return true;
}

// The decoded bytes of a text and the mode its version selects.
class TextSource {
public:
    // False when the text does not start with one of base + 1 .. base + 3.
    bool Open(const char* text, int base, bool legacy) {
        m_stream.ConvertFromString(text);
        const auto* begin = static_cast<const unsigned char*>(m_stream.GetMemory());
        in = TextIn(begin, begin + (begin != nullptr ? m_stream.GetSize() : 0));
        int32_t version = 0;
        if (!in.Int32(&version) || version <= base || version > base + 3) return false;
        mode = legacy                ? DS_TEXT_LEGACY
               : version == base + 3 ? DS_TEXT_CURRENT
               : version == base + 2 ? DS_TEXT_TWO_SHAPE
                                     : DS_TEXT_ROWS;
        return true;
    }
    // A count of values (X4).
    bool Count(int32_t* n, int perItem = 1) { return in.Count(n, MinValueBytes(mode) * perItem); }

    TextIn in;
    int mode = DS_TEXT_CURRENT;

private:
    CStream m_stream;
};

// Values read before a structure is touched (X4); released unless moved out.
class TempValues {
public:
    ~TempValues() {
        for (RValue& v : m_values) FREE_RValue(&v);
    }
    // Reads n values; false when the text cannot hold them.
    bool Read(TextSource& src, int64_t n) {
        for (int64_t i = 0; i < n; ++i)
            if (!Read(src.in, src.mode)) return false;
        return true;
    }
    bool Read(TextIn& in, int mode) {
        RValue& v = m_values.emplace_back();
        return ReadInto(in, &v, mode, 0);
    }
    void Append(const RValue& v) { m_values.push_back(v); }  // takes the reference
    void Reserve(int64_t n) { m_values.reserve(size_t(n)); }
    int64_t Size() const { return int64_t(m_values.size()); }
    RValue* At(int64_t i) { return &m_values[size_t(i)]; }

    // Moves every value into the slot `dest(i)` gives (which holds nothing),
    // inside the write barrier of the structure's proxy, made first when a
    // value needs the collector.
    template <class T, class Dest>
    void MoveInto(T* ds, Dest&& dest) {
        bool collectable = false;
        for (const RValue& v : m_values) collectable = collectable || DS_IsCollectable(&v);
        DS_WriteBarrier barrier(collectable ? static_cast<VXObjectBase*>(ds->Proxy()) : ds->m_pProxy);
        for (size_t i = 0; i < m_values.size(); ++i) {
            RValue* v = &m_values[i];
            RValue* slot = dest(int64_t(i));
            if (DS_IsCollectable(v)) {
                COPY_RValue_nodest(slot, v);  // reports the store to the barrier
                FREE_RValue(v);
            } else {
                *slot = *v;  // the reference moves with the bytes
                SetUndefined(v);
            }
        }
        m_values.clear();
    }

private:
    std::vector<RValue> m_values;
};

// The stack and list layout: version, count, values.
const char* WriteCounted(int version, int32_t count, const RValue* values) {
    CStream s(FirstSize(count));
    s.WriteInteger(version);
    s.WriteInteger(count);
    for (int32_t i = 0; i < count; ++i) WriteValueAt(s, values[i], 0);
    return Spell(s);
}

bool ReadCounted(const char* text, int base, bool legacy, TempValues& values, int32_t* n) {
    TextSource src;
    if (!src.Open(text, base, legacy) || !src.Count(n)) return false;
    values.Reserve(*n);
    return values.Read(src, *n);
}

}  // namespace

// ---------------------------------------------------------------------------
// Single values
// ---------------------------------------------------------------------------

void WriteValue(CStream& stream, const RValue& value) { WriteValueAt(stream, value, 0); }

bool ReadValue(RValue& value, CStream& stream, int mode) {
    FREE_RValue(&value);
    const auto* begin = static_cast<const unsigned char*>(stream.GetMemory());
    const int64_t size = begin != nullptr ? stream.GetSize() : 0;
    const int64_t position = stream.GetPosition();
    if (position < 0 || position > size) return false;
    TextIn in(begin + position, begin + size);
    const bool ok = ReadInto(in, &value, mode, 0);
    stream.SetPosition(position + (in.Position() - (begin + position)));
    if (!ok) FREE_RValue(&value);
    return ok;
}

// ---------------------------------------------------------------------------
// Stack
// ---------------------------------------------------------------------------

void CDS_Stack::WriteToString(const char*& out) { out = WriteCounted(kStackBase + 3, m_count, m_pElements); }

bool CDS_Stack::ReadFromString(const char* text, bool legacy) {
    int32_t n = 0;
    TempValues values;
    if (!ReadCounted(text, kStackBase, legacy, values, &n)) return false;
    Clear();
    if (n > 0) {
        m_pElements = static_cast<RValue*>(KV_ALLOC(sizeof(RValue) * size_t(n)));
        m_capacity = n;
    }
    values.MoveInto(this, [&](int64_t i) { return &m_pElements[i]; });
    m_count = n;
    return true;
}

// ---------------------------------------------------------------------------
// Queue
// ---------------------------------------------------------------------------

void CDS_Queue::WriteToString(const char*& out) {
    CStream s(FirstSize(m_capacity));
    s.WriteInteger(kQueueBase + 3);
    s.WriteInteger(m_tail);
    s.WriteInteger(m_head);
    s.WriteInteger(m_capacity);
    for (int32_t i = 0; i < m_capacity; ++i) WriteValueAt(s, m_pSlots[i], 0);
    out = Spell(s);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
    TextSource src;
    int32_t tail = 0, head = 0, slots = 0;
    if (!src.Open(text, kQueueBase, legacy) || !src.in.Int32(&tail) || !src.in.Int32(&head) || !src.Count(&slots))
        return false;
    // Dequeue and the collector walk head .. tail: both must lie in the slots.
    if (head < 0 || head > tail || tail > slots) return false;
    TempValues values;
    if (!values.Read(src, slots)) return false;
    Clear();
    ResizeSlots(slots);
    values.MoveInto(this, [&](int64_t i) { return &m_pSlots[i]; });
    m_tail = tail;
    m_head = head;
    return true;
}

// ---------------------------------------------------------------------------
// List
// ---------------------------------------------------------------------------

void CDS_List::WriteToString(const char*& out) { out = WriteCounted(kListBase + 3, m_count, m_pElements); }

bool CDS_List::ReadFromString(const char* text, bool legacy) {
    int32_t n = 0;
    TempValues values;
    if (!ReadCounted(text, kListBase, legacy, values, &n)) return false;
    Clear();  // nested structures destroyed (the built-in holds the lock)
    Reserve(n);
    values.MoveInto(this, [&](int64_t i) { return &m_pElements[i]; });
    m_count = n;
    return true;
}

// ---------------------------------------------------------------------------
// Map
// ---------------------------------------------------------------------------

void CDS_Map::WriteToString(const char*& out) {
    CStream s(FirstSize(2 * int64_t(Size())));
    s.WriteInteger(kMapBase + 3);
    s.WriteInteger(Size());
    ForEachEntry([&](MapStore* e) {
        WriteValueAt(s, e->m_key, 0);
        WriteValueAt(s, e->m_value, 0);
    });
    out = Spell(s);
}

namespace {

inline int HexValue(char c) { return CStream::Hex2Int(static_cast<unsigned char>(c)); }

// One field of the older map form: hexadecimal digits up to ',', ':' or the
// end. A string field is two digits a byte; a number field at most 16
// digits filling the double's bits from the most significant end. Digits
// of either case; anything else refuses the text.
bool ReadOlderField(const char*& p, bool isString, RValue* out) {
    const char* start = p;
    while (*p != '\0' && *p != ',' && *p != ':') {
        if (!CStream::isHexdigit(static_cast<unsigned char>(*p))) return false;
        ++p;
    }
    const size_t len = size_t(p - start);
    if (isString) {
        if (len % 2 != 0 || len / 2 > size_t(INT32_MAX)) return false;
        std::vector<unsigned char> bytes(len / 2);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(HexValue(start[2 * i]) << 4 | HexValue(start[2 * i + 1]));
        MakeString(out, bytes.data(), int32_t(bytes.size()));
        return true;
    }
    if (len > 16) return false;
    uint64_t bits = 0;
    for (size_t i = 0; i < 16; ++i) bits = bits << 4 | uint64_t(i < len ? HexValue(start[i]) : 0);
    std::memcpy(&out->val, &bits, 8);
    out->flags = 0;
    out->kind = VALUE_REAL;
    return true;
}

// The older character form ("f:key:value,f:key:value..."), read whole before
// anything is added; each entry is appended to its key's bucket without a
// duplicate test.
bool ReadOlderMap(CDS_Map* map, const char* text) {
    TempValues entries;
    const char* p = text;
    while (*p != '\0') {
        const int flag = static_cast<unsigned char>(*p++);
        if (*p++ == '\0') return false;  // the skipped character
        RValue key, value;
        SetUndefined(&key);
        SetUndefined(&value);
        const bool keyOk = ReadOlderField(p, (flag & 1) != 0, &key);
        entries.Append(key);
        if (!keyOk || *p++ == '\0') return false;
        const bool valueOk = ReadOlderField(p, (flag & 2) != 0, &value);
        entries.Append(value);
        if (!valueOk) return false;
        if (*p == '\0' || *++p == '\0') break;  // the separator, then the next entry
    }
    for (int64_t i = 0; i + 1 < entries.Size(); i += 2)
        map->AppendEntry(entries.At(i), entries.At(i + 1), DS_KeyHash(entries.At(i)));
    return true;
}

}  // namespace

bool CDS_Map::ReadFromString(const char* text, bool) {
    Clear();
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;
    if (text[1] == ':') return ReadOlderMap(this, text);
    TextSource src;
    int32_t n = 0;
    TempValues pairs;
    if (!src.Open(text, kMapBase, false) || !src.Count(&n, 2)) return false;
    pairs.Reserve(2 * int64_t(n));
    if (!pairs.Read(src, 2 * int64_t(n))) return false;
    for (int64_t i = 0; i < 2 * int64_t(n); i += 2) Add(pairs.At(i), pairs.At(i + 1));
    return true;
}

// ---------------------------------------------------------------------------
// Priority queue
// ---------------------------------------------------------------------------

void CDS_Priority::WriteToString(const char*& out) {
    CStream s(FirstSize(2 * int64_t(m_count)));
    s.WriteInteger(kPriorityBase + 3);
    s.WriteInteger(m_count);
    for (int32_t i = 0; i < m_count; ++i) WriteValueAt(s, m_pPriorities[i], 0);
    for (int32_t i = 0; i < m_count; ++i) WriteValueAt(s, m_pValues[i], 0);
    out = Spell(s);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
    TextSource src;
    int32_t n = 0;
    TempValues values;
    if (!src.Open(text, kPriorityBase, legacy) || !src.Count(&n, 2) || !values.Read(src, 2 * int64_t(n))) return false;
    Clear();
    ResizeArrays(n);
    // Priorities first, then values (X1).
    values.MoveInto(this, [&](int64_t i) { return i < n ? &m_pPriorities[i] : &m_pValues[i - n]; });
    m_count = n;
    return true;
}

// ---------------------------------------------------------------------------
// Grid
// ---------------------------------------------------------------------------

void CDS_Grid::WriteToString(const char*& out) {
    CStream s(FirstSize(CellCount()));
    s.WriteInteger(kGridBase + 3);
    s.WriteInteger(m_width);
    s.WriteInteger(m_height);
    if (CellCount() > 0)
        for (int x = 0; x < m_width; ++x)
            for (int y = 0; y < m_height; ++y) WriteValueAt(s, *Cell(x, y), 0);
    out = Spell(s);
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
    TextSource src;
    int32_t width = 0, height = 0;
    if (!src.Open(text, kGridBase, legacy) || !src.in.Int32(&width) || !src.in.Int32(&height)) return false;
    // G2: the cell count in 64 bits, then against the cap and the bytes left.
    const int64_t cells = (width < 1 || height < 1) ? 0 : int64_t(width) * height;
    if (cells > DS_MAX_ELEMENTS || cells * MinValueBytes(src.mode) > src.in.Remaining()) return false;
    TempValues values;
    values.Reserve(cells);
    if (!values.Read(src, cells)) return false;
    SetSize(width, height);
    // Column by column in the text; rows one after another in the cells.
    values.MoveInto(this, [&](int64_t i) { return Cell(int(i / height), int(i % height)); });
    return true;
}
