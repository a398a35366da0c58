// String holders, setters, concatenation, text helpers, builder and nursery.
#include "runtime/script/value/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/script/value/conversion.h"

// The value lock is made once and is recursive: a holder freed inside a
// drop takes it a second time on the same thread.
TEST(StringHolder, ValueLockIsMadeOnceAndRecursive) {
    CREATE_RVALUE_MUTEX();
    CREATE_RVALUE_MUTEX();
    // Locks and unlocks balance two to two: a recursive mutex goes to another thread when its
    // count is back at zero, so with one unlock fewer the thread below would block and join()
    // would hang.
    LOCK_RVALUE_MUTEX();
    LOCK_RVALUE_MUTEX();
    UNLOCK_RVALUE_MUTEX();
    UNLOCK_RVALUE_MUTEX();
    // Free again: another thread takes it.
    std::thread([] {
        LOCK_RVALUE_MUTEX();
        UNLOCK_RVALUE_MUTEX();
    }).join();
}

TEST(StringHolder, ConstString_ReleaseFreesHolderNotText) {
    // The holder keeps this very pointer, so the text has to outlive it; static storage sees to
    // that.
    static char text[] = "constant";
    RValue v{};
    VXConstString(&v, text);
    ASSERT_EQ(v.kind, VALUE_STRING);
    // Compares addresses, not characters, because EXPECT_EQ on char pointers does no strcmp.
    EXPECT_EQ(v.pRefString->get(), text) << "not copied";
    EXPECT_TRUE(v.pRefString->isConst());
    EXPECT_EQ(v.pRefString->size(), 8u);
    EXPECT_EQ(v.pRefString->refCount(), 1);
    FREE_RValue(&v);  // holder freed (ASan would report a leak or a bad free)
    EXPECT_STREQ(text, "constant");

    RValue n{};
    VXConstString(&n, nullptr);
    // Looks at the raw m_size word rather than size(), since the mark for constant text would show
    // up there.
    EXPECT_EQ(n.pRefString->m_size, 0u) << "no constant bit for a null text";
    EXPECT_STREQ(RValueText(&n), "");
    FREE_RValue(&n);
}

TEST(StringHolder, EmptyForms_ReadAsEmptyText) {
    // Zeroed payload with the string kind: a string whose holder pointer is null. It owns nothing,
    // so it is not freed below.
    RValue nullHolder{};
    nullHolder.kind = VALUE_STRING;
    RValue nullText{};
    VXSetString(&nullText, static_cast<const char*>(nullptr));
    RValue empty{};
    VXSetString(&empty, "");
    for (const RValue* v : {&nullHolder, &nullText, &empty}) EXPECT_STREQ(RValueText(v), "");
    // A zeroed RValue is the real 0. RValueText gives null for it, not "", so a caller can tell
    // "no string" from "empty string".
    RValue real{};
    EXPECT_EQ(RValueText(&real), nullptr);
    FREE_RValue(&nullText);
    FREE_RValue(&empty);
}

TEST(StringSetters, CreateReleasesOldSetDoesNot) {
    RValue v{};
    VXSetString(&v, "one");
    RefString* first = v.pRefString;
    // The count goes from 1 to 2 here, so the release inside VXCreateString brings it to 1 and the
    // old holder can still be read.
    first->inc();  // keep it observable
    v.flags = RVALUE_FLAG_WRITABLE;

    VXCreateString(&v, "two");
    EXPECT_EQ(first->refCount(), 1) << "old holder released";
    EXPECT_EQ(v.flags, 0u);
    EXPECT_STREQ(RValueText(&v), "two");
    EXPECT_EQ(v.pRefString->size(), 3u);

    // From a holder: a private copy, so releasing the value leaves it intact.
    RValue w{};
    // w owns nothing yet. VXSetString does not release what it overwrites, so calling it on a
    // value that holds a string would leak that holder.
    VXSetString(&w, first);
    EXPECT_NE(w.pRefString, first);
    EXPECT_STREQ(RValueText(&w), "one");
    FREE_RValue(&w);
    EXPECT_STREQ(first->get(), "one");
    first->dec();
    FREE_RValue(&v);
}

TEST(StringSetters, CreateFromOwnHolder_SurvivesRelease) {
    // The value holds the last reference of the holder it is re-made from.
    RValue v{};
    VXSetString(&v, "self");
    // The new text must be made before the old holder is dropped: its count is 1, so releasing
    // first would free the text being copied.
    VXCreateString(&v, v.pRefString);
    EXPECT_STREQ(RValueText(&v), "self");
    // The same trap with a bare pointer into the value's own text, where the argument does not
    // show that it belongs to the old holder.
    VXCreateString(&v, v.pRefString->get());
    EXPECT_STREQ(RValueText(&v), "self");
    FREE_RValue(&v);
}

TEST(StringConcat, ValuesTable) {
    const struct {
        const char* left;  // null: null holder
        const char* right;
        const char* result;
    } cases[] = {
        {"ab", nullptr, "ab"}, {nullptr, "cd", "cd"}, {"ab", "cd", "abcd"}, {"", "", ""}, {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        RValue l{}, r{};
        // Both sides start as strings with a null holder; the rows with a null text skip the
        // setter and stay that way.
        l.kind = r.kind = VALUE_STRING;
        if (c.left) VXSetString(&l, c.left);
        if (c.right) VXSetString(&r, c.right);
        RefString* oldLeft = l.pRefString;
        if (oldLeft) oldLeft->inc();
        l.flags = RVALUE_FLAG_ENUMERABLE;

        VXKVL_AddString(l, r);
        EXPECT_STREQ(RValueText(&l), c.result);
        EXPECT_EQ(l.pRefString->size(), std::strlen(c.result));
        // Holds for {"ab", nullptr} too: the old left holder drops from 2 to 1 and the result also
        // has 1, so the result is a new holder even when the text does not change. Two null
        // holders still give a real holder with empty text.
        EXPECT_EQ(l.pRefString->refCount(), 1);
        EXPECT_EQ(l.flags, uint32_t(RVALUE_FLAG_ENUMERABLE)) << "flags unchanged";
        if (oldLeft) {
            EXPECT_EQ(oldLeft->refCount(), 1) << "one reference of the old left dropped";
            oldLeft->dec();
        }
        FREE_RValue(&l);
        FREE_RValue(&r);
    }
}

TEST(StringConcat, SelfConcatenation) {
    RValue s{};
    VXSetString(&s, "ab");
    // Left and right are the same cell, so the joined text has to be complete before the left
    // holder is released.
    VXKVL_AddString(s, s);
    EXPECT_STREQ(RValueText(&s), "abab");
    FREE_RValue(&s);
}

TEST(StringConcat, TextsTable) {
    // Two null texts give null rather than an allocated "", so the result needs a null check.
    EXPECT_EQ(VXKVL_AddString(static_cast<const char*>(nullptr), nullptr), nullptr);
    const struct {
        const char* a;
        const char* b;
        const char* out;
    } cases[] = {{nullptr, "x", "x"}, {"y", nullptr, "y"}, {"a", "b", "ab"}, {"", "", ""}};
    for (const auto& c : cases) {
        char* r = VXKVL_AddString(c.a, c.b);
        EXPECT_STREQ(r, c.out);
        // The caller owns the result. With one side null it is still a fresh copy, as "x" itself
        // could not be passed to VXFree.
        VXFree(r);
    }
}

TEST(StringHelpers, StrnlenAndStrDup) {
    const struct {
        const char* text;
        size_t limit;
        size_t len;
    } cases[] = {{"abc", 2, 2}, {"abc", 10, 3}, {"abc", 3, 3}, {"", 5, 0}, {"abc", 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(VXstrnlen(c.text, c.limit), c.len) << c.text << " " << c.limit;
    // The limit bounds the read: no byte past it is touched (ASan checks).
    char* unterminated = static_cast<char*>(VXAlloc(3));
    std::memcpy(unterminated, "xyz", 3);
    EXPECT_EQ(VXstrnlen(unterminated, 3), 3u);
    VXFree(unterminated);

    EXPECT_EQ(VXStrDup(nullptr), nullptr);
    char* d = VXStrDup("dup");
    EXPECT_STREQ(d, "dup");
    VXStrFree(d);
}

TEST(StringBuilder, GrowthAndTake) {
    VXStrBuilder b;
    b.ensureSpace(10);
    // 10 grown by half is 15.
    EXPECT_EQ(b.capacity, 15);

    VXStrBuilder one;
    one.ensureSpace(1);
    // Growing 1 by half in integers stays at 1, and 1 - 0 - 1 leaves no byte beside the
    // terminator, so a request this small needs more than the growth by half.
    EXPECT_GE(one.capacity - one.length - 1, 1) << "room for the byte and the terminator";

    EXPECT_STREQ(b.take(), "") << "nothing built";
    RValue s{}, r{}, i{};
    VXSetString(&s, "x=");
    r.val = 2.5;
    i.kind = VALUE_INT32;
    i.v32 = -3;
    b << s << r << " " << i;
    const std::string expected = std::string("x=") + VXValueText(r).c_str() + " " + VXValueText(i).c_str();
    // Read before take(), which sets the length back to 0.
    EXPECT_EQ(b.length, int(expected.size()));
    EXPECT_EQ(b.take(), expected);
    EXPECT_EQ(b.length, 0);

    // The builder is used again after take(): 100 appends of 10 bytes give exactly 1000, so
    // nothing of the earlier text is left in front.
    for (int k = 0; k < 100; ++k) b << "0123456789";
    EXPECT_EQ(b.length, 1000);
    EXPECT_EQ(std::strlen(b.take()), 1000u);
    FREE_RValue(&s);
}

TEST(StringNursery, BumpFreeAndReset) {
    // The nursery is process-wide: this is the only test that touches it.
    NurseryStats st = NurseryGetStats();
    ASSERT_EQ(st.targetSize, 0);

    // First allocation: target 100 * 3 / 2 and an overflow block.
    char* big = static_cast<char*>(NurseryAlloc(100));
    st = NurseryGetStats();
    EXPECT_EQ(st.targetSize, 150);
    EXPECT_EQ(st.overflowBlocks, 1);
    EXPECT_EQ(st.freeBytes, 50);
    std::memset(big, 'a', 100);

    char* a = static_cast<char*>(NurseryAlloc(10));
    char* b = static_cast<char*>(NurseryAlloc(10));
    // Requests are packed with no header or rounding between them: 50 free bytes become 40, then
    // 30.
    EXPECT_EQ(b, a + 10);
    NurseryFree(a);  // not the last allocation: ignored
    EXPECT_EQ(NurseryGetStats().freeBytes, 30);
    NurseryFree(b);
    EXPECT_EQ(NurseryGetStats().freeBytes, 40);
    NurseryFree(b);  // forgotten after the first free
    EXPECT_EQ(NurseryGetStats().freeBytes, 40);

    // Reset makes the target of 150 the size of the main block and drops the overflow block, so
    // big, a and b are dead from here on.
    NurseryReset();
    st = NurseryGetStats();
    EXPECT_EQ(st.mainSize, 150);
    EXPECT_EQ(st.overflowBlocks, 0);
    EXPECT_EQ(st.freeBytes, 150);
    char* fits = static_cast<char*>(NurseryAlloc(100));
    EXPECT_EQ(NurseryGetStats().overflowBlocks, 0) << "a frame that fits takes no block";
    std::memset(fits, 'b', 100);
    NurseryCheck();

    // Growth past the block: target grows by half, the rest is abandoned.
    NurseryAlloc(100);
    // The main block had 50 of 150 bytes left, too few for another 100, so the target becomes 150
    // * 3 / 2 = 225.
    st = NurseryGetStats();
    EXPECT_EQ(st.targetSize, 225);
    EXPECT_EQ(st.overflowBlocks, 1);
    NurseryReset();
    EXPECT_EQ(NurseryGetStats().mainSize, 225);
}

TEST(StringThreads, CopyAndReleaseFromManyThreads) {
    RValue shared{};
    VXSetString(&shared, "shared text");
    RefString* holder = shared.pRefString;
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&shared] {
            RValue local{};
            for (int i = 0; i < kRounds; ++i) {
                // Threads only read shared, while its holder's count is contended: one round takes
                // it up by two and down by two, so with 8 threads it peaks at 17 at most.
                COPY_RValue(&local, &shared);
                RValue other{};
                COPY_RValue_nodest(&other, &local);
                FREE_RValue(&other);
                FREE_RValue(&local);
            }
        });
    }
    for (auto& t : threads) t.join();
    // After 160000 rounds a single lost increment or decrement would show here as a count other
    // than 1, or earlier as a freed holder.
    EXPECT_EQ(holder->refCount(), 1);
    EXPECT_STREQ(RValueText(&shared), "shared text");
    FREE_RValue(&shared);
}
