// The script map: key identity across kinds, the CRC bucket order (checked
// against Python's zlib), neighbours, the collector proxy, and the ds_map
// built-ins' results and errors.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/script/value/array.h"
#include "tests/support/ds_test_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"

using dstest::Call;
using dstest::ErrorOf;
using dstest::Value;
using kvtest::Python;

namespace {

// Checks CDS_Map as a hash table with a fixed, predictable iteration order, then the ds_map
// built-ins that scripts call. A key's hash, masked with the bucket count minus one, picks its
// bucket; iteration runs through the buckets in rising order and through each bucket in insertion
// order. KeyOrder turns that walk into a string, which is compared with literals, with an order
// computed in Python or with a plain vector kept beside the map. Lookups are tested at several
// sizes, because the table changes its internal form as it fills and the results must not change
// with it.
class DsMap : public dstest::DsTest {};

// The keys of a map in iteration order, joined by ",".
std::string KeyOrder(const CDS_Map& m) {
    // An empty map gives an empty string, which is also what ManyEdits expects when its model is
    // empty.
    std::string out;
    m.ForEachEntry([&](MapStore* s) {
        if (!out.empty()) out += ",";
        out += RValueText(&s->m_key);
    });
    return out;
}

// Add returns true when it inserts and leaves an existing value alone. Replace returns true when
// the key was there, so its false still means that an entry was added. Deleting "k" a second time
// has no effect, which leaves "absent" as the one entry.
TEST_F(DsMap, AddReplace_FirstValueWins) {
    CDS_Map m;
    Value k("k"), one(1), two(2);
    EXPECT_TRUE(m.Add(&k.v, &one.v));
    EXPECT_FALSE(m.Add(&k.v, &two.v));
    EXPECT_EQ(m.Find(&k.v)->m_value.val, 1);
    Value absent("absent");
    EXPECT_FALSE(m.Replace(&absent.v, &two.v));  // added
    EXPECT_EQ(m.Size(), 2);
    EXPECT_TRUE(m.Replace(&k.v, &two.v));
    EXPECT_EQ(m.Find(&k.v)->m_value.val, 2);
    m.Delete(&k.v);
    m.Delete(&k.v);
    EXPECT_EQ(m.Size(), 1);
}

TEST_F(DsMap, Keys_KindsThatNameOneEntry) {
    CDS_Map m;
    Value v("v");
    Value real3(3);
    ASSERT_TRUE(m.Add(&real3.v, &v.v));
    // Numeric kinds are one key when their numbers agree, and a list reference with index 3 joins
    // them. The text "3" stays a separate key, unlike in CDS_List::Find, where it matches the
    // number.
    const Value same[] = {Value::Int64(3), Value::Int32(3), Value::Ref(DS_TAG_LIST, 3)};
    for (const Value& k : same) EXPECT_TRUE(m.Exists(&k.v)) << k.Kind();
    Value text3("3");
    EXPECT_FALSE(m.Exists(&text3.v));
    Value one(1), yes = Value::Bool(true);
    m.Add(&one.v, &v.v);
    EXPECT_TRUE(m.Exists(&yes.v));
    // Within the precision but not the same bits: another key.
    Value point3(0.3), sum(0.1 + 0.2), negZero(-0.0), zero(0.0);
    m.Add(&point3.v, &v.v);
    EXPECT_FALSE(m.Exists(&sum.v));
    m.Add(&zero.v, &v.v);
    EXPECT_FALSE(m.Exists(&negZero.v));
}

// Set returns false for a key kind it does not take, while Add takes a vector and raises an error
// for null. A caller that moves from one to the other must handle a different kind of failure.
TEST_F(DsMap, KeyKinds_SetRefusesWhatAddAccepts) {
    CDS_Map m;
    Value v(1);
    Value vec3 = Value::Kind(VALUE_VEC3, 0x1234);
    EXPECT_FALSE(m.Set(&vec3.v, &v.v, nullptr));
    // Accepted and hashed by its payload, but vectors never compare equal,
    // so such a key is never found again.
    EXPECT_TRUE(m.Add(&vec3.v, &v.v));
    // The second Add also returns true because its duplicate test finds no equal key, so one
    // vector makes two entries.
    EXPECT_TRUE(m.Add(&vec3.v, &v.v));
    EXPECT_EQ(m.Size(), 2);
    EXPECT_EQ(DS_KeyHash(&vec3.v), DS_KeyHash(&vec3.v));
    Value null = Value::Kind(VALUE_NULL, 0);
    EXPECT_FALSE(m.Set(&null.v, &v.v, nullptr));
    EXPECT_EQ(ErrorOf([&] { m.Add(&null.v, &v.v); }), "REAL argument incorrect type null");
    Value undefinedKey;
    EXPECT_TRUE(m.Set(&undefinedKey.v, &v.v, nullptr));
    // Hash 0 puts the undefined key in bucket 0 for every bucket count.
    EXPECT_EQ(DS_KeyHash(&undefinedKey.v), 0u);
}

TEST_F(DsMap, Iteration_BucketsByCrcThenInsertion) {
    const char* keys[] = {"apple", "banana", "cherry", "date", "elder", "fig", "grape"};
    // The mask is not a modulo. For 100 it is 99, binary 1100011, so just the 16 buckets whose
    // numbers use those four bits can be filled. For 1 the mask is 0 and the whole map is one
    // bucket in insertion order.
    for (int buckets : {256, 100, 1}) {
        CDS_Map m(buckets);
        Value v(0);
        for (const char* k : keys) {
            Value key(k);
            m.Add(&key.v, &v.v);
        }
        // CalcCRC is the complement of zlib's CRC-32; the mask is count - 1.
        const std::string expected = Python(
            "import zlib\n"
            "keys=[\"apple\",\"banana\",\"cherry\",\"date\",\"elder\",\"fig\",\"grape\"]\n"
            "b=lambda k: ((~zlib.crc32(k.encode()))&0xffffffff)&(" +
            std::to_string(buckets - 1) +
            ")\n"
            "print(\",\".join(sorted(keys,key=lambda k:(b(k),keys.index(k)))))");
        // The Python sort key is the pair of bucket and position in the key list, which is the
        // order the map must produce.
        EXPECT_EQ(KeyOrder(m), expected) << buckets;
    }
}

TEST_F(DsMap, Iteration_SameBucketReAddGoesLast) {
    CDS_Map m;  // "elder" and "fig" share bucket 106 of 256
    Value v(0), elder("elder"), fig("fig");
    m.Add(&elder.v, &v.v);
    m.Add(&fig.v, &v.v);
    EXPECT_EQ(KeyOrder(m), "elder,fig");
    // An entry added again does not get its old place back: elder, fig becomes fig, elder.
    m.Delete(&elder.v);
    m.Add(&elder.v, &v.v);
    EXPECT_EQ(KeyOrder(m), "fig,elder");
}

TEST_F(DsMap, Neighbours_FirstNextPreviousLast) {
    // One bucket makes iteration order equal to insertion order, so the neighbours can be written
    // down as a, b, c.
    CDS_Map m(1);
    Value v(0);
    for (const char* k : {"a", "b", "c"}) {
        Value key(k);
        m.Add(&key.v, &v.v);
    }
    EXPECT_STREQ(RValueText(m.FindFirst()), "a");
    EXPECT_STREQ(RValueText(m.FindLast()), "c");
    Value a("a"), c("c"), missing("zz");
    EXPECT_STREQ(RValueText(m.FindNext(&a.v)), "b");
    EXPECT_EQ(m.FindNext(&c.v), nullptr);
    // Null stands both for the end of the map and for a key that is not in it, so a caller cannot
    // tell the two apart from the result.
    EXPECT_EQ(m.FindNext(&missing.v), nullptr);
    EXPECT_STREQ(RValueText(m.FindPrevious(&c.v)), "b");
    EXPECT_EQ(m.FindPrevious(&a.v), nullptr);
    CDS_Map empty;
    EXPECT_EQ(empty.FindFirst(), nullptr);
    EXPECT_EQ(empty.FindLast(), nullptr);
}

// The three loops leave a mix that depends on the key: 7 keeps 70, 3 is gone, and 6 was deleted
// and added again with -6. That runs additions, removals and re-additions through the index, on
// chains that average 50 entries when full.
TEST_F(DsMap, BigMap_LookupsMatchTheChainWalk) {
    // 4 buckets: past 8 entries lookups go through the hash index.
    CDS_Map m(4);
    Value one(1);
    for (int i = 0; i < 200; ++i) {
        Value k(i), v(i * 10);
        ASSERT_TRUE(m.Add(&k.v, &v.v));
    }
    for (int i = 0; i < 200; i += 3) {
        Value k(i);
        m.Delete(&k.v);
    }
    for (int i = 0; i < 200; i += 6) {
        Value k(i), v(-i);
        ASSERT_TRUE(m.Add(&k.v, &v.v));  // back at the tail of its bucket
    }
    for (int i = 0; i < 200; ++i) {
        // The entries were stored under real keys, so finding them by int64 also tests that both
        // kinds hash alike. Exists is then asked with the real key and must agree.
        Value k(i), kInt = Value::Int64(i);
        const MapStore* s = m.Find(&kInt.v);
        if (i % 3 == 0 && i % 6 != 0) {
            EXPECT_EQ(s, nullptr) << i;
        } else {
            ASSERT_NE(s, nullptr) << i;
            EXPECT_EQ(s->m_value.val, i % 6 == 0 ? -i : i * 10);
        }
        EXPECT_EQ(m.Exists(&k.v), s != nullptr);
    }
    // A duplicate appended without a test (as a copy may): the first wins,
    // and deleting it uncovers the second.
    Value k7(7), dup(700);
    // AppendEntry takes the hash from the caller and must get the one DS_KeyHash gives for that
    // key, or lookups would search elsewhere. Key 7 now has the values 70 and 700, in that order.
    m.AppendEntry(&k7.v, &dup.v, DS_KeyHash(&k7.v));
    EXPECT_EQ(m.Find(&k7.v)->m_value.val, 70);
    m.Delete(&k7.v);
    EXPECT_EQ(m.Find(&k7.v)->m_value.val, 700);
    // Iteration still runs bucket by bucket.
    int last = -1;
    int visited = 0;
    m.ForEachEntry([&](MapStore* s) {
        // The mask 3 belongs to the 4 buckets chosen above. Bucket numbers may repeat but not
        // fall, and starting from -1 lets bucket 0 pass.
        const int bucket = int(DS_KeyHash(&s->m_key) & 3);
        EXPECT_GE(bucket, last);
        last = bucket;
        ++visited;
    });
    EXPECT_EQ(visited, m.Size());
}

// Adds and deletes that cross the small-table limit and the index limit,
// for counts that are and are not powers of two: the order is always that
// of a walk of the buckets in insertion order, and lookups agree with it.
TEST_F(DsMap, ManyEdits_OrderMatchesABucketWalk) {
    struct Entry {
        std::string key;
        int value;
    };
    // Bucket count 1 puts all keys in one chain, 3 masks with 2 and so uses buckets 0 and 2 alone,
    // and 65536 leaves nearly all buckets empty.
    for (int buckets : {1, 3, 4, 100, 256, 65536}) {
        CDS_Map m(buckets);
        std::vector<Entry> model;  // insertion order
        const auto bucketOf = [&](const std::string& k) {
            Value key(k.c_str());
            return DS_KeyHash(&key.v) & uint32_t(buckets - 1);
        };
        const auto expectSame = [&](int step) {
            // The model is kept in insertion order, so a stable sort by bucket number gives
            // exactly the order the map must have; an unstable sort could swap keys within a
            // bucket. A failed ASSERT in here leaves this lambda and not the test, so later steps
            // still run.
            std::vector<Entry> sorted = model;
            std::stable_sort(sorted.begin(), sorted.end(),
                             [&](const Entry& a, const Entry& b) { return bucketOf(a.key) < bucketOf(b.key); });
            std::string expected;
            for (const Entry& e : sorted) expected += (expected.empty() ? "" : ",") + e.key;
            ASSERT_EQ(KeyOrder(m), expected) << buckets << " step " << step;
            ASSERT_EQ(m.Size(), int(model.size()));
            if (!sorted.empty()) {
                EXPECT_EQ(RValueText(m.FindFirst()), sorted.front().key);
                EXPECT_EQ(RValueText(m.FindLast()), sorted.back().key);
            }
            for (const Entry& e : model) {
                Value k(e.key.c_str());
                const MapStore* s = m.Find(&k.v);
                ASSERT_NE(s, nullptr) << e.key;
                EXPECT_EQ(s->m_value.val, e.value);
            }
        };
        // The generator restarts for each bucket count, so every map gets the same edits and a
        // failing step can be repeated. Unsigned overflow wraps by definition, and the shift drops
        // the low bits, which repeat quickly in a generator of this type.
        uint32_t seed = 12345;
        const auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 8; };
        for (int step = 0; step < 1200; ++step) {
            // Grow to about 60 entries, then mostly delete, then grow again.
            const bool grow = step < 300 || (step >= 700 && step < 1000) || next() % 3 == 0;
            // Outside the two growing phases about one step in three still adds. An empty model
            // also forces an add, which keeps the remainder by model.size() below from dividing by
            // zero.
            if (grow || model.empty()) {
                // With 400 possible names, keys come up again while still present. Add must then
                // return false and keep the old value, which is why the model changes only when
                // the key was absent.
                const std::string key = "k" + std::to_string(next() % 400);
                Value k(key.c_str()), v(step);
                const bool absent =
                    std::none_of(model.begin(), model.end(), [&](const Entry& e) { return e.key == key; });
                EXPECT_EQ(m.Add(&k.v, &v.v), absent);
                if (absent) model.push_back({key, step});
            } else {
                const size_t at = next() % model.size();
                Value k(model[at].key.c_str());
                m.Delete(&k.v);
                model.erase(model.begin() + long(at));
            }
            if (step % 25 == 0) expectSame(step);
            // Step 500 falls in the deleting phase, so the map goes on from empty with mixed adds
            // and deletes before it grows again at step 700.
            if (step == 500) {
                m.Clear();  // small again
                model.clear();
                expectSame(step);
            }
        }
        expectSame(-1);
    }
}

// Two keys with one CRC (found with Python's zlib): each finds its own
// entry, and deleting either leaves the other, in every table form (a short
// list, buckets, the hash index).
TEST_F(DsMap, EqualHashes_EachKeyKeepsItsEntry) {
    Value a("k97872"), b("k15860000");
    // The test rests on these two hashes being equal; if the hash function changes, a new pair of
    // keys is needed.
    ASSERT_EQ(DS_KeyHash(&a.v), DS_KeyHash(&b.v));
    for (int fillers : {0, 20, 600}) {
        for (bool deleteFirst : {true, false}) {
            // With 600 fillers the map gets 4 buckets, so it is far past the point where lookups
            // use the hash index. The other two cases keep 256 buckets.
            CDS_Map m(fillers == 600 ? 4 : 256);
            Value va(1), vb(2);
            m.Add(&a.v, &va.v);
            for (int i = 0; i < fillers; ++i) {
                Value k(i);
                m.Add(&k.v, &k.v);
            }
            m.Add(&b.v, &vb.v);
            ASSERT_EQ(m.Find(&a.v)->m_value.val, 1) << fillers;
            ASSERT_EQ(m.Find(&b.v)->m_value.val, 2) << fillers;
            m.Delete(deleteFirst ? &a.v : &b.v);
            EXPECT_EQ(m.Exists(&a.v), !deleteFirst) << fillers;
            EXPECT_EQ(m.Exists(&b.v), deleteFirst) << fillers;
            m.Add(deleteFirst ? &a.v : &b.v, &va.v);  // back behind the other
            EXPECT_EQ(m.Find(&a.v)->m_value.val, 1) << fillers;
            // The re-added key always gets the value 1. When b was the one deleted it therefore
            // returns with 1 and not 2, and a has 1 in both cases.
            EXPECT_EQ(m.Find(&b.v)->m_value.val, deleteFirst ? 2 : 1) << fillers;
            EXPECT_EQ(m.Size(), fillers + 2);
        }
    }
}

// Zero and negative counts fall back to 256 and a huge one is cut to the maximum. A count such as
// 100 is kept as given and not rounded to a power of two.
TEST_F(DsMap, BucketCount_OutsideInputIsBounded) {
    EXPECT_EQ(CDS_Map(0).BucketCount(), 256);
    EXPECT_EQ(CDS_Map(-5).BucketCount(), 256);
    EXPECT_EQ(CDS_Map(1 << 30).BucketCount(), DS_MAP_MAX_BUCKETS);
    EXPECT_EQ(CDS_Map(100).BucketCount(), 100);
}

TEST_F(DsMap, Proxy_KeyOrValueCollectable) {
    CDS_Map m;
    Value k("k"), n(1);
    m.Add(&k.v, &n.v);
    EXPECT_EQ(m.m_pProxy, nullptr);
    Value array;
    array.v.pRefArray = ARRAY_RefAlloc();
    array.v.kind = VALUE_ARRAY;
    m.Add(&array.v, &n.v);  // as a key
    ASSERT_NE(m.m_pProxy, nullptr);
    EXPECT_EQ(m.m_pProxy->m_type, DS_TYPE_MAP);
    int visits = 0;
    // The map holds two keys and two values, and the array is used just as a key. Counting one
    // collectable shows that ForEachValue passes keys to its callback as well.
    m.ForEachValue([&](RValue* v) { visits += DS_IsCollectable(v) ? 1 : 0; });
    EXPECT_EQ(visits, 1);
    m.Clear();
    EXPECT_EQ(m.m_pProxy, nullptr);
}

// ---- built-ins ----------------------------------------------------------------

TEST_F(DsMap, Builtins_AddSetReplaceResults) {
    Value m = Call("ds_map_create");
    EXPECT_EQ(m.Tag(), DS_TAG_MAP);
    EXPECT_EQ(Call("ds_map_add", {m, "a", 1}).Real(), 1);
    EXPECT_EQ(Call("ds_map_add", {m, "a", 2}).Real(), 0);
    EXPECT_EQ(Call("ds_map_find_value", {m, "a"}).Real(), 1);
    // Replace returns 0 when it had to add the key and 1 when it changed an existing one, the same
    // sense as CDS_Map::Replace.
    EXPECT_EQ(Call("ds_map_replace", {m, "b", 5}).Real(), 0);
    EXPECT_EQ(Call("ds_map_replace", {m, "b", 6}).Real(), 1);
    EXPECT_EQ(Call("ds_map_set_post", {m, "b", 7}).Real(), 6);
    // For a key that was absent the post form has no earlier value and returns the new one, 8.
    EXPECT_EQ(Call("ds_map_set_post", {m, "c", 8}).Real(), 8);
    EXPECT_EQ(Call("ds_map_set_pre", {m, "c", 9}).Real(), 9);
    Call("ds_map_set", {m, 1, "one"});
    EXPECT_EQ(Call("ds_map_find_value", {m, Value::Int64(1)}).Text(), "one");
    EXPECT_EQ(Call("ds_map_find_value", {m, "1"}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_map_size", {m}).Real(), 4);
    EXPECT_EQ(Call("ds_map_exists", {m, "zz"}).Real(), 0);
    Call("ds_map_delete", {m, "a"});
    EXPECT_EQ(Call("ds_map_exists", {m, "a"}).Real(), 0);
    // The built-in turns both kinds of key that CDS_Map::Set refuses into a script error.
    EXPECT_EQ(ErrorOf([&] { Call("ds_map_set", {m, Value::Kind(VALUE_VEC3, 0), 1}); }), "Illegal key type for ds_map");
    EXPECT_EQ(ErrorOf([&] { Call("ds_map_set", {m, Value::Kind(VALUE_NULL, 0), 1}); }), "Illegal key type for ds_map");
    Call("ds_map_clear", {m});
    EXPECT_EQ(Call("ds_map_empty", {m}).Real(), 1);
}

TEST_F(DsMap, Builtins_NestedFormsAndTheirErrors) {
    Value m = Call("ds_map_create");
    Value other = Call("ds_map_create");
    Value l = Call("ds_list_create");
    EXPECT_EQ(Call("ds_map_add_list", {m, "l", l}).Real(), 1);
    EXPECT_EQ(Call("ds_map_add_map", {m, "m", other}).Real(), 1);
    EXPECT_EQ(Call("ds_map_is_list", {m, "l"}).Real(), 1);
    EXPECT_EQ(Call("ds_map_is_map", {m, "m"}).Real(), 1);
    EXPECT_EQ(Call("ds_map_is_map", {m, "l"}).Real(), 0);
    EXPECT_EQ(Call("ds_map_is_map", {m, "none"}).Kind(), VALUE_UNDEFINED);
    // The raw kind is compared here, so a mark bit left on the returned value would make the check
    // fail.
    EXPECT_EQ(Call("ds_map_find_value", {m, "l"}).v.kind, VALUE_REF);  // marks dropped
    // A reference of the wrong type is reported by type, while a bare number is taken as an index
    // and fails because no such list or map exists.
    EXPECT_EQ(ErrorOf([&] {
                  Call("ds_map_add_list", {m, "x", other});
              }),
              "ds_map_add_list argument 3 incorrect type (ds_map) expecting a ds_list");
    EXPECT_EQ(ErrorOf([&] { Call("ds_map_replace_list", {m, "x", 7}); }), "Invalid list index for value");
    EXPECT_EQ(ErrorOf([&] { Call("ds_map_replace_map", {m, "x", m}); }), "Unable to use same map for replace");
    EXPECT_EQ(ErrorOf([&] { Call("ds_map_replace_map", {m, "x", 9}); }), "Invalid map index for value");
    // Replacing the list under "l" with a map must also swap the mark, otherwise the entry would
    // still answer as a list.
    EXPECT_EQ(Call("ds_map_replace_map", {m, "l", other}).Real(), 1);
    EXPECT_EQ(Call("ds_map_is_map", {m, "l"}).Real(), 1);
    EXPECT_EQ(Call("ds_map_is_list", {m, "l"}).Real(), 0);
}

TEST_F(DsMap, Builtins_KeysAndValuesToArray) {
    Value m = Call("ds_map_create", {1});
    for (const char* k : {"x", "y", "z"}) Call("ds_map_add", {m, k, k});
    Value keys = Call("ds_map_keys_to_array", {m});
    ASSERT_EQ(keys.Kind(), VALUE_ARRAY);
    ASSERT_EQ(keys.v.pRefArray->length, 3);
    EXPECT_STREQ(RValueText(&keys.v.pRefArray->m_Array[2]), "z");

    Value existing = Call("ds_map_values_to_array", {m});
    Call("ds_map_delete", {m, "z"});
    // The second call appends to the array it is given: x, y, z followed by the remaining x, y
    // makes length 5. Index 2 still holds the "z" that was deleted from the map after the first
    // call.
    Value appended = Call("ds_map_values_to_array", {m, existing});
    EXPECT_EQ(appended.v.pRefArray, existing.v.pRefArray);  // the same array, changed
    ASSERT_EQ(existing.v.pRefArray->length, 5);
    EXPECT_STREQ(RValueText(&existing.v.pRefArray->m_Array[2]), "z");
    EXPECT_STREQ(RValueText(&existing.v.pRefArray->m_Array[4]), "y");
    EXPECT_EQ(ErrorOf([&] { Call("ds_map_keys_to_array", {m, 4}); }), "expected array got number\n");
}

TEST_F(DsMap, Builtins_DestroyTwiceWarnsAndSlotIsReused) {
    Value m = Call("ds_map_create");
    Call("ds_map_destroy", {m});
    // Destroying a map twice writes a message to the console and goes on, whereas using the
    // destroyed map in ds_map_size raises an error.
    Call("ds_map_destroy", {m});
    EXPECT_NE(console.find("ds_map_destroy::Attempting to destroy a dsmap that is already null at index 0"),
              std::string::npos);
    EXPECT_EQ(ErrorOf([&] { Call("ds_map_size", {m}); }),
              "ds_map_size argument 1 invalid reference to (ds_map) - requested 0 max is 1");
    Value again = Call("ds_map_create", {64});
    // The new map takes over slot 0, so an old reference with index 0 and the new one have the
    // same index. The bucket count 64 confirms that the slot holds the new map.
    EXPECT_EQ(again.Index(), 0);
    EXPECT_EQ(themaps.Get(0)->BucketCount(), 64);
}

TEST_F(DsMap, Builtins_WalkVisitsEveryKeyOnce) {
    Value m = Call("ds_map_create");
    for (int i = 0; i < 40; ++i) Call("ds_map_add", {m, i, i});
    int visited = 0;
    double sum = 0;
    for (Value k = Call("ds_map_find_first", {m}); k.Kind() != VALUE_UNDEFINED; k = Call("ds_map_find_next", {m, k})) {
        ++visited;
        sum += k.Real();
    }
    // The keys 0 to 39 add up to 780. Count and sum are both checked, so that a repeated key
    // cannot hide a skipped one.
    EXPECT_EQ(visited, 40);
    EXPECT_EQ(sum, 780);
    EXPECT_EQ(Call("ds_map_find_previous", {m, Call("ds_map_find_first", {m})}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_map_find_next", {m, Call("ds_map_find_last", {m})}).Kind(), VALUE_UNDEFINED);
}

TEST_F(DsMap, Builtins_CopyKeepsSourceOrderInOwnBuckets) {
    Value source = Call("ds_map_create", {1});
    for (const char* k : {"q", "a", "m"}) Call("ds_map_add", {source, k, 1});
    Value dest = Call("ds_map_create", {1});
    Call("ds_map_add", {dest, "old", 1});
    // The copy drops "old" and adds the entries in the order the source iterates them. With one
    // bucket on each side that order is visible unchanged.
    Call("ds_map_copy", {dest, source});
    EXPECT_EQ(KeyOrder(*themaps.Get(dest.Index())), "q,a,m");
}

}  // namespace
