#include "runtime/core/memory_manager.h"

#include "runtime/core/address_poison.h"
#include "runtime/core/console.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/run/runtime_services.h"
#include "tests/support/loaded_game.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Made by static initialisers, before main and before MemoryManager::Init:
// both must be tracked blocks that can be freed later.
void* g_preInitBlock = MemoryManager::Alloc(100, __FILE__, __LINE__, true);
std::vector<int>* g_preInitVector = new std::vector<int>(40, 7);

struct Totals {
    int64_t total, inUse, peak, standardSize;
    int32_t standardCount;
    static Totals Now() {
        return {MemoryManager::m_Total, MemoryManager::m_InUse, MemoryManager::m_Peak, MemoryManager::m_StandardSize,
                MemoryManager::m_StandardCount};
    }
};

void* Alloc(size_t size, bool clear = false) { return MemoryManager::Alloc(size, __FILE__, __LINE__, clear); }

class MemoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        MemoryManager::Init();
        // Every pool gets its first page now, so that the totals the tests
        // compare do not move with a page added on the way.
        for (size_t size : {8u, 16u, 32u, 64u, 128u, 256u, 512u, 16384u}) MemoryManager::Free(Alloc(size));
    }
};

// Console text to stderr, where death tests look for it.
void ConsoleToStderr(const char* text, size_t length, bool lineEnd) {
    std::fwrite(text, 1, length, stderr);
    if (lineEnd) std::fputc('\n', stderr);
}

}  // namespace

TEST_F(MemoryManagerTest, PreInitBlocks_FreedThroughTheirHeader) {
    EXPECT_TRUE(MemoryManager::IsAllocated(g_preInitBlock));
    EXPECT_EQ(bucketSize(g_preInitBlock), 0);
    Totals before = Totals::Now();
    MemoryManager::Free(g_preInitBlock);
    Totals after = Totals::Now();
    EXPECT_EQ(after.total, before.total - 100);
    EXPECT_EQ(after.standardCount, before.standardCount - 1);

    EXPECT_EQ(g_preInitVector->at(39), 7);
    delete g_preInitVector;
}

TEST_F(MemoryManagerTest, PoolSizes_PooledOrTracked) {
    struct Case {
        size_t size;
        int pool;
    } cases[] = {
        {1, 8},     {8, 8},     {9, 16},        {16, 16}, {17, 32},   {33, 64},   {65, 128},   {129, 256},
        {257, 512}, {512, 512}, {16384, 16384}, {513, 0}, {16383, 0}, {16385, 0}, {100000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Totals before = Totals::Now();
        void* p = Alloc(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(bucketSize(p), c.pool);
        std::memset(p, 0xAB, c.size);
        Totals during = Totals::Now();
        if (c.pool) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % uintptr_t(c.pool), 0u);
            EXPECT_FALSE(MemoryManager::IsAllocated(p));
        } else {
            EXPECT_TRUE(MemoryManager::IsAllocated(p));
            EXPECT_EQ(during.total, before.total + int64_t(c.size));
            EXPECT_EQ(during.inUse, before.inUse + int64_t(c.size));
            EXPECT_EQ(during.standardSize, before.standardSize + int64_t(c.size));
            EXPECT_EQ(during.standardCount, before.standardCount + 1);
            EXPECT_GE(during.peak, during.total);
        }
        MemoryManager::Free(p);
        if (!c.pool) {
            Totals after = Totals::Now();
            EXPECT_EQ(after.total, before.total);
            EXPECT_EQ(after.inUse, before.inUse);
            EXPECT_EQ(after.standardSize, before.standardSize);
            EXPECT_EQ(after.standardCount, before.standardCount);
            EXPECT_EQ(after.peak, during.peak);
        }
    }
}

TEST_F(MemoryManagerTest, ZeroSizesAndNull) {
    EXPECT_EQ(Alloc(0), nullptr);
    EXPECT_EQ(vx_malloc(0), nullptr);
    EXPECT_EQ(vx_calloc(0, 8), nullptr);
    EXPECT_EQ(vx_calloc(8, 0), nullptr);
    EXPECT_EQ(MemoryManager::AllocAligned(0, 64, __FILE__, __LINE__, true), nullptr);
    MemoryManager::Free(nullptr);
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
}

TEST_F(MemoryManagerTest, Clear_ZeroesWholeElementOrBlock) {
    for (size_t size : {5u, 200u, 16384u, 20000u}) {
        SCOPED_TRACE(size);
        // Dirty a block, free it, and take the same size again with clear.
        unsigned char* dirty = static_cast<unsigned char*>(Alloc(size));
        std::memset(dirty, 0xCD, size);
        MemoryManager::Free(dirty);
        unsigned char* p = static_cast<unsigned char*>(Alloc(size, true));
        size_t element = bucketSize(p) ? size_t(bucketSize(p)) : size;
        for (size_t i = 0; i < element; i++) ASSERT_EQ(p[i], 0) << i;
        MemoryManager::Free(p);
    }
}

TEST_F(MemoryManagerTest, ReAlloc_Rules) {
    // A 5-byte request is an 8-byte pool block: kept for 8, moved for 7.
    char* p = static_cast<char*>(Alloc(5));
    std::memcpy(p, "abcdefgh", 8);
    EXPECT_EQ(MemoryManager::ReAlloc(p, 8, __FILE__, __LINE__, false), p);
    char* q = static_cast<char*>(MemoryManager::ReAlloc(p, 7, __FILE__, __LINE__, false));
    EXPECT_NE(q, p);
    EXPECT_EQ(bucketSize(q), 8);
    EXPECT_EQ(std::memcmp(q, "abcdefg", 7), 0);

    // Growing into a tracked block keeps the contents and zeroes the rest.
    Totals before = Totals::Now();
    unsigned char* big = static_cast<unsigned char*>(MemoryManager::ReAlloc(q, 1000, __FILE__, __LINE__, true));
    EXPECT_TRUE(MemoryManager::IsAllocated(big));
    EXPECT_EQ(std::memcmp(big, "abcdefg", 7), 0);
    for (int i = 8; i < 1000; i++) ASSERT_EQ(big[i], 0) << i;
    EXPECT_EQ(Totals::Now().total, before.total + 1000);

    // Same size: unchanged. Shrinking a tracked block moves it.
    EXPECT_EQ(MemoryManager::ReAlloc(big, 1000, __FILE__, __LINE__, true), big);
    unsigned char* small = static_cast<unsigned char*>(MemoryManager::ReAlloc(big, 600, __FILE__, __LINE__, true));
    EXPECT_EQ(std::memcmp(small, "abcdefg", 7), 0);
    EXPECT_EQ(Totals::Now().total, before.total + 600);

    // Size 0 frees; null allocates.
    EXPECT_EQ(MemoryManager::ReAlloc(small, 0, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(Totals::Now().total, before.total);
    EXPECT_EQ(MemoryManager::ReAlloc(nullptr, 0, __FILE__, __LINE__, true), nullptr);
    void* fresh = MemoryManager::ReAlloc(nullptr, 700, __FILE__, __LINE__, true);
    EXPECT_TRUE(MemoryManager::IsAllocated(fresh));
    MemoryManager::Free(fresh);

    // SetLength through a typed pointer.
    int* numbers = nullptr;
    MemoryManager::SetLength(&numbers, 4 * sizeof(int), __FILE__, __LINE__);
    numbers[3] = 42;
    MemoryManager::SetLength(&numbers, 400 * sizeof(int), __FILE__, __LINE__);
    EXPECT_EQ(numbers[3], 42);
    EXPECT_EQ(numbers[399], 0);
    KV_FREE(numbers);
}

TEST_F(MemoryManagerTest, AllocAligned_AlignedTrackedAndFreed) {
    for (size_t alignment : {1u, 16u, 64u, 256u, 4096u, 65536u}) {
        for (size_t size : {24u, 3000u, 70000u}) {
            SCOPED_TRACE(testing::Message() << "alignment " << alignment << " size " << size);
            Totals before = Totals::Now();
            unsigned char* p =
                static_cast<unsigned char*>(MemoryManager::AllocAligned(size, alignment, __FILE__, __LINE__, true));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            std::memset(p, 0x5A, size);
            if (bucketSize(p) == 0) {
                EXPECT_TRUE(MemoryManager::IsAllocated(p));
            }

            // Growth of an aligned block keeps its bytes.
            unsigned char* grown =
                static_cast<unsigned char*>(MemoryManager::ReAlloc(p, size + 100, __FILE__, __LINE__, true));
            EXPECT_EQ(grown[size - 1], 0x5A);
            MemoryManager::Free(grown);
            EXPECT_EQ(Totals::Now().total, before.total);
            EXPECT_EQ(Totals::Now().standardCount, before.standardCount);
        }
    }
}

TEST_F(MemoryManagerTest, AllocAligned_LeavesTheBlockAsItIs) {
    // The clear argument is not used: 24 bytes at 64 come from the 128-byte
    // pool, and the block handed back last comes back first with its bytes.
    unsigned char* dirty = static_cast<unsigned char*>(Alloc(128));
    std::memset(dirty, 0xFF, 128);
    MemoryManager::Free(dirty);
    unsigned char* p = static_cast<unsigned char*>(MemoryManager::AllocAligned(24, 64, __FILE__, __LINE__, true));
    ASSERT_EQ(p, dirty);
    for (int i = 8; i < 128; i++) ASSERT_EQ(p[i], 0xFF) << i;  // past the free list's link
    MemoryManager::Free(p);
    // A failed allocation gives null, with no message and no stop.
    EXPECT_EQ(MemoryManager::AllocAligned(SIZE_MAX - 100, 64, __FILE__, __LINE__, false), nullptr);
    EXPECT_EQ(MemoryManager::AllocAligned(SIZE_MAX - 10, 64, __FILE__, __LINE__, false), nullptr);
}

TEST_F(MemoryManagerTest, IsAllocatedAndFree_ForeignMemory) {
    int onStack = 0;
    EXPECT_FALSE(MemoryManager::IsAllocated(&onStack));
    // Memory from the C library goes back to it, whatever lies before it
    // (a large block sits at the start of its own mapping).
    Totals before = Totals::Now();
    for (size_t size : {1u, 40u, 1000u, 1u << 20, 8u << 20}) {
        void* p = std::malloc(size);
        EXPECT_FALSE(MemoryManager::IsAllocated(p));
        MemoryManager::Free(p);
    }
    void* page = std::aligned_alloc(4096, 8192);
    EXPECT_FALSE(MemoryManager::IsAllocated(page));
    vx_free(page);
    EXPECT_EQ(Totals::Now().total, before.total);
}

TEST_F(MemoryManagerTest, FreedTrackedMemory_NotMistakenForOursWhenReused) {
    // A freed (or moved) tracked block goes back to the C library without its
    // guards, so memory malloc hands out again at that address is not ours.
    for (bool grow : {false, true}) {
        void* p = MemoryManager::Alloc(20000, __FILE__, __LINE__, false);
        ASSERT_TRUE(MemoryManager::IsAllocated(p));
        if (grow) p = MemoryManager::ReAlloc(p, 400000, __FILE__, __LINE__, false);
        MemoryManager::Free(p);
        void* reused = std::malloc(20000 + 64);  // often the freed chunk itself
        EXPECT_FALSE(MemoryManager::IsAllocated(static_cast<char*>(reused) + 64)) << grow;
        std::free(reused);
    }
}

TEST_F(MemoryManagerTest, ReAlloc_GrowthIsANewBlockThenTheOldOneFreed) {
    // Both blocks are live for the copy, so the peak holds the two.
    char* p = static_cast<char*>(Alloc(100000));
    std::memset(p, 'k', 100000);
    MemoryManager::m_Peak = MemoryManager::m_Total.load();
    Totals before = Totals::Now();
    char* q = static_cast<char*>(MemoryManager::ReAlloc(p, 200000, __FILE__, __LINE__, true));
    Totals after = Totals::Now();
    EXPECT_EQ(after.peak, before.total + 200000);
    EXPECT_EQ(after.total, before.total + 100000);
    EXPECT_EQ(after.standardCount, before.standardCount);
    EXPECT_EQ(q[99999], 'k');
    EXPECT_EQ(q[100000], 0);
    MemoryManager::Free(q);
}

TEST_F(MemoryManagerTest, HugeBlock_SizeRecordedIn64Bits) {
    // Not touched, so only address space is used.
    size_t size = (size_t(1) << 32) + 24;
    Totals before = Totals::Now();
    char* p = static_cast<char*>(Alloc(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Totals::Now().total, before.total + int64_t(size));
    p[0] = 'x';
    p[size - 1] = 'y';
    char* q = static_cast<char*>(MemoryManager::ReAlloc(p, 16, __FILE__, __LINE__, false));
    EXPECT_EQ(q[0], 'x');
    EXPECT_EQ(Totals::Now().total, before.total);
    MemoryManager::Free(q);
}

TEST_F(MemoryManagerTest, RegisteredPools_CountEachBlockTakenAndGivenBack) {
    // A block is taken from its pool and given back to it one at a time,
    // whichever thread does it: the pools' free bytes move by one element.
    for (size_t size : {8u, 100u, 512u, 16384u}) {
        SCOPED_TRACE(size);
        void* first = Alloc(size);  // a page added now is not counted below
        const int64_t free = bucketFreeSize();
        void* second = Alloc(size);
        EXPECT_EQ(bucketFreeSize(), free - bucketSize(second));
        std::thread([&] { MemoryManager::Free(second); }).join();
        EXPECT_EQ(bucketFreeSize(), free);
        MemoryManager::Free(first);
    }
}

TEST_F(MemoryManagerTest, UnregisteredPool_PagesAndCounts) {
    static CBucket<64, 4096> pool;
    unsigned char* first = static_cast<unsigned char*>(pool.Alloc(false));
    unsigned char* second = static_cast<unsigned char*>(pool.Alloc(false));
    // The page's last block goes first; a fresh page reads 0x78 past the link.
    EXPECT_EQ(second + 64, first);
    for (int i = 8; i < 64; i++) ASSERT_EQ(first[i], 0x78) << i;
    // The page reads 0x78 from byte 16 to its end outside its blocks too:
    // before the first block and after the last one (first handed out).
    const unsigned char* page = pool.m_pPages;
    const size_t pageBytes = 4096 + 64 + 16;
    for (const unsigned char* b = page + 16; b < page + pageBytes; b++) {
        if (b >= first - 62 * 64 && b < first + 64) continue;  // the blocks
        ASSERT_EQ(*b, 0x78) << (b - page);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    EXPECT_EQ(pool.NumAllocated(), 2);
    EXPECT_EQ(pool.NumFree(), 4096 / 64 - 1 - 2);
    EXPECT_EQ(pool.GetSize(), 64);

    // Not in the global page list: Free of the memory manager does not know it.
    EXPECT_EQ(bucketSize(first), 0);
    int outside = 0;
    EXPECT_FALSE(pool.Free(&outside));
    EXPECT_TRUE(pool.Free(first));
    EXPECT_TRUE(pool.Free(second));
    EXPECT_EQ(pool.NumAllocated(), 0);
    EXPECT_EQ(pool.Check(), 4096 / 64 - 1);

    unsigned char* cleared = static_cast<unsigned char*>(pool.Alloc(true));
    for (int i = 0; i < 64; i++) ASSERT_EQ(cleared[i], 0) << i;
    pool.Free(cleared);
}

// Blocks given back come first, newest first, then the page's other blocks,
// last to first, each reading 0x78 past the link; the page is used up before
// the next is taken.
TEST_F(MemoryManagerTest, UnregisteredPool_GivenBackBlocksComeFirstThenThePageLastToFirst) {
    static CBucket<64, 4096> pool;
    constexpr int kBlocks = 4096 / 64 - 1;
    unsigned char* a = static_cast<unsigned char*>(pool.Alloc(false));
    unsigned char* b = static_cast<unsigned char*>(pool.Alloc(false));
    unsigned char* c = static_cast<unsigned char*>(pool.Alloc(false));
    EXPECT_EQ(pool.Check(), kBlocks - 3);
    pool.Free(a);
    pool.Free(c);
    EXPECT_EQ(pool.Check(), kBlocks - 1);
    EXPECT_EQ(pool.Alloc(false), c);
    EXPECT_EQ(pool.Alloc(false), a);
    unsigned char* previous = c;
    for (int i = 3; i < kBlocks; i++) {
        unsigned char* fresh = static_cast<unsigned char*>(pool.Alloc(false));
        ASSERT_EQ(fresh + 64, previous) << i;
        for (int k = 8; k < 64; k++) ASSERT_EQ(fresh[k], 0x78) << i << " " << k;
        previous = fresh;
    }
    EXPECT_EQ(pool.NumFree(), 0);
    EXPECT_EQ(pool.Check(), 0);
    unsigned char* next = static_cast<unsigned char*>(pool.Alloc(false));  // a second page
    EXPECT_TRUE(pool.Contains(next));
    EXPECT_EQ(pool.NumFree(), kBlocks - 1);
    EXPECT_TRUE(pool.Free(b));
    EXPECT_EQ(pool.Check(), kBlocks);
}

#if defined(KV_ADDRESS_SANITIZER)
// A free pool block is unreadable to the address sanitizer past its link
// word; a block handed out again reads whole. Registered pools and an
// unregistered one alike.
TEST_F(MemoryManagerTest, FreeBlocksArePoisonedPastTheirLinks) {
    const auto poisoned = [](unsigned char* block, size_t size) {
        return __asan_region_is_poisoned(block, 8) == nullptr && __asan_address_is_poisoned(block + 8) &&
               __asan_address_is_poisoned(block + size - 1);
    };
    for (size_t size : {32u, 512u, 16384u}) {
        SCOPED_TRACE(size);
        unsigned char* block = static_cast<unsigned char*>(Alloc(size));
        MemoryManager::Free(block);
        EXPECT_TRUE(poisoned(block, size));
        unsigned char* again = static_cast<unsigned char*>(Alloc(size, true));
        EXPECT_EQ(__asan_region_is_poisoned(again, size), nullptr);
        MemoryManager::Free(again);
    }
    static CBucket<64, 4096> pool;
    unsigned char* block = static_cast<unsigned char*>(pool.Alloc(false));
    ASSERT_TRUE(pool.Free(block));
    EXPECT_TRUE(poisoned(block, 64));
    EXPECT_EQ(pool.Alloc(false), block);
    EXPECT_EQ(__asan_region_is_poisoned(block, 64), nullptr);
    pool.Free(block);
}
#endif

TEST_F(MemoryManagerTest, Threads_AllocateWriteAndFreeAcrossThreads) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::vector<unsigned char*>> handOff(kThreads);
    std::atomic<int> bad{0};
    auto work = [&](int id) {
        std::vector<unsigned char*> mine;
        for (int i = 0; i < kRounds; i++) {
            size_t size = size_t(1 + (i * 37 + id * 11) % 600);
            unsigned char* p = static_cast<unsigned char*>(Alloc(size));
            std::memset(p, id + 1, size);
            mine.push_back(p);
            if (mine.size() > 64) {
                unsigned char* old = mine[size_t(i) % mine.size()];
                mine[size_t(i) % mine.size()] = mine.back();
                mine.pop_back();
                if (old[0] != id + 1) bad++;
                MemoryManager::Free(old);
            }
        }
        for (unsigned char* p : mine)
            if (p[0] != id + 1) bad++;
        handOff[size_t(id)] = std::move(mine);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) threads.emplace_back(work, t);
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    // Blocks made by threads that have ended are freed here.
    for (auto& list : handOff)
        for (unsigned char* p : list) MemoryManager::Free(p);
}

TEST_F(MemoryManagerTest, CEntryPoints) {
    unsigned char* z = static_cast<unsigned char*>(vx_calloc(10, 30));
    for (int i = 0; i < 300; i++) ASSERT_EQ(z[i], 0);
    z = static_cast<unsigned char*>(vx_realloc(z, 600));
    for (int i = 0; i < 600; i++) ASSERT_EQ(z[i], 0);
    vx_free(z);
    char* copy = vx_strdup("pools and pages");
    EXPECT_STREQ(copy, "pools and pages");
    vx_free(copy);
    EXPECT_EQ(vx_strdup(nullptr), nullptr);
}

TEST_F(MemoryManagerTest, DumpMemory_ReportsNamedFigures) {
    void* keep = Alloc(64);
    std::vector<std::string> names;
    MemoryManager::DumpMemory(
        [](void* user, const char* name, int64_t value) {
            EXPECT_NE(value, 0);
            static_cast<std::vector<std::string>*>(user)->push_back(name);
        },
        &names, true);
    // Figures that are zero are left out; the order stays.
    ASSERT_FALSE(names.empty());
    std::vector<std::string> order = {"totalUsed", "free", "peakUsage"};
    size_t at = 0;
    for (const std::string& name : names) {
        while (at < order.size() && order[at] != name) at++;
        ASSERT_LT(at, order.size()) << name;
    }
    EXPECT_GE(MemoryManager::m_Peak, MemoryManager::m_Total);
    MemoryManager::Free(keep);
}

TEST_F(MemoryManagerTest, Failures_AreFatalWithMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            g_pOutputFunc = ConsoleToStderr;
            Alloc(SIZE_MAX - 10);
        },
        "Memory allocation failed: Attempting to allocate 18446744073709551605 bytes");
    EXPECT_DEATH(
        {
            g_pOutputFunc = ConsoleToStderr;
            vx_calloc(SIZE_MAX / 2, 4);
        },
        "Memory allocation failed");
    EXPECT_DEATH(
        {
            g_pOutputFunc = ConsoleToStderr;
            int local[4] = {};
            MemoryManager::ReAlloc(&local[2], 64, __FILE__, __LINE__, false);
        },
        "Why are we reallocing a block that we didn't alloc");
}

#if KV_MEMORY_OVERRIDE
// The release build routes global new and delete through the memory manager.
TEST_F(MemoryManagerTest, GlobalNew_ZeroedTrackedAndNeverNull) {
    // Small news come from the pools, large ones are tracked blocks.
    int* small = new int[8];
    EXPECT_EQ(bucketSize(small), 32);
    for (int i = 0; i < 8; i++) small[i] = -1;
    delete[] small;
    int* again = new int[8];
    for (int i = 0; i < 8; i++) EXPECT_EQ(again[i], 0) << i;
    delete[] again;

    Totals before = Totals::Now();
    char* big = new char[100000];
    EXPECT_TRUE(MemoryManager::IsAllocated(big));
    EXPECT_EQ(Totals::Now().total, before.total + 100000);
    for (int i = 0; i < 100000; i++) ASSERT_EQ(big[i], 0) << i;
    delete[] big;
    EXPECT_EQ(Totals::Now().total, before.total);

    // Size 0 gives distinct non-null blocks.
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    ::operator delete(a);
    ::operator delete(b);

    // Over-aligned types and memory from the C library.
    struct alignas(256) Wide {
        char bytes[300];
    };
    Wide* wide = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0u);
    EXPECT_EQ(wide->bytes[299], 0);
    delete wide;
    void* fromMalloc = std::malloc(24);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
    ::operator delete(fromMalloc);  // on purpose: delete must accept it
#pragma GCC diagnostic pop

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            g_pOutputFunc = ConsoleToStderr;
            volatile size_t huge = SIZE_MAX - 10;
            void* never = ::operator new(huge);
            (void)never;
        },
        "Memory allocation failed");
}
#endif

// A tracked block's header names the object whose event is running (what
// start-up installs, over a loaded game's objects); in its own process, as
// start-up's hooks stay installed.
TEST_F(MemoryManagerTest, TrackedHeader_NamesTheRunningObject) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallRuntimeServices();
            if (!kvtest::LoadGame(R"({"bytecode": {}, "objects": [{"name": "obj_mm_tagger"}]})")) std::exit(9);
            const auto nameOf = [](void* block) {
                const char* name = nullptr;
                std::memcpy(&name, static_cast<uint8_t*>(block) - 64 + 16, sizeof name);
                return name;
            };
            // The event dispatch sets the running object while its handler runs.
            gamedata::Current_Object = gamedata::Object_Find("obj_mm_tagger");
            void* tagged = Alloc(100000);
            gamedata::Current_Object = -1;
            void* outside = Alloc(100000);
            gamedata::Current_Object = 57;  // no such object
            void* unknown = Alloc(100000);
            gamedata::Current_Object = -1;
            const bool ok = nameOf(tagged) != nullptr && std::strcmp(nameOf(tagged), "obj_mm_tagger") == 0 &&
                            nameOf(outside) == nullptr && nameOf(unknown) == nullptr;
            if (!ok) std::fprintf(stderr, "tagged as %s\n", nameOf(tagged) ? nameOf(tagged) : "(null)");
            MemoryManager::Free(tagged);
            MemoryManager::Free(outside);
            MemoryManager::Free(unknown);
            kvtest::UnloadGame();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
