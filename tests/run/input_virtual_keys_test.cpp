// Virtual keys: pointers held on on-screen rectangles read as keys and mouse
// buttons step by step, slots beyond the 32-bit pressed set never fire, key
// codes outside the tables produce nothing, drawing, and the saved table.
#include "runtime/run/input/virtual_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/run/input/input_state.h"

namespace {

class VirtualKeys : public ::testing::Test {
protected:
    void SetUp() override {
        g_InputStepServices = {};
        // Without a screen-to-GUI hook, touch coordinates are compared with the rectangles as they
        // are.
        g_VirtualKeyServices = {};
        g_DoMouseButton = g_DoMouseButton_Last = 0;
        std::memset(g_mac_keysDown, 0, sizeof g_mac_keysDown);
        IO_Init();
    }
    void TearDown() override {
        IO_Quit();
        g_VirtualKeyServices = {};
    }

    // As virtual_key_add: the slot's index, -1 when none is free.
    static int Add(int x, int y, int w, int h, int key) {
        // Slots are given out in ascending order, which the tests rely on: the first key added is
        // slot 0 and bit 0 of the pressed set.
        SVirtualKeyDef* k = AllocateVirtualKey();
        if (!k) return -1;
        k->x = x, k->y = y, k->width = w, k->height = h, k->right = x + w, k->bottom = y + h;
        k->reserved1 = k->reserved2 = k->button = 0;
        k->key = key;
        // Visibility is a separate flag that tests add afterwards, so a new key reacts to touches
        // but is not drawn.
        k->flags = VK_IN_USE;
        return k->index;
    }
    // A pointer down at (x, y) for the coming step.
    static void Touch(int pointer, int x, int y) { g_InputEvents[pointer] = {int32_t(0x80000002u), x, y, {0, 0}}; }
};

TEST_F(VirtualKeys, HeldPointerGivesPressedThenHeldThenReleased) {
    Add(10, 10, 20, 20, 65);
    struct Step {
        const char* what;
        bool touching;
        int down, pressed, released;
    };
    const Step steps[] = {
        {"first step", true, 1, 1, 0}, {"second step", true, 1, 0, 0}, {"third step", true, 1, 0, 0},
        {"lifted", false, 0, 0, 1},    {"idle", false, 0, 0, 0},
    };
    for (const Step& s : steps) {
        // A touch has to be set again for each step, since the step clears the record's state.
        // Leaving it out is how a test lifts the pointer.
        if (s.touching) Touch(0, 15, 15);
        IO_Start_Step();
        EXPECT_EQ(IO_Key_Down(65), s.down) << s.what;
        EXPECT_EQ(IO_Key_Pressed(65), s.pressed) << s.what;
        EXPECT_EQ(IO_Key_Released(65), s.released) << s.what;
        EXPECT_EQ(g_InputEvents[0].state, 0) << s.what;  // each press consumed once
    }
}

// Hits are gathered per key as bits, so two pointers on slot 0 still give the value 1.
TEST_F(VirtualKeys, TwoPointersOnOneKeyCountOnce) {
    Add(0, 0, 50, 50, 66);
    Touch(0, 5, 5);
    Touch(7, 40, 40);
    IO_Start_Step();
    EXPECT_EQ(g_LastVirtualKeys, 1u);
    EXPECT_EQ(IO_Key_Pressed(66), 1);
    // Another pointer takes over the key. The comparison with the last step is by key and not by
    // pointer, so this is no new press.
    Touch(3, 1, 1);
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Down(66), 1);
    EXPECT_EQ(IO_Key_Pressed(66), 0);
}

TEST_F(VirtualKeys, RightAndBottomEdgesAreOutside) {
    // Covers x from 10 to 14 and y from 20 to 24. Right and bottom are stored as 15 and 25, the
    // first positions outside.
    Add(10, 20, 5, 5, 70);
    struct Case {
        int x, y, down;
    };
    const Case cases[] = {{10, 20, 1}, {14, 24, 1}, {15, 20, 0}, {10, 25, 0}, {9, 20, 0}, {10, 19, 0}};
    for (const Case& c : cases) {
        Touch(0, c.x, c.y);
        IO_Start_Step();
        EXPECT_EQ(IO_Key_Down(70), c.down) << c.x << "," << c.y;
        IO_Start_Step();  // lift
    }
}

TEST_F(VirtualKeys, SlotsFrom32OnAreDrawnButNeverFire) {
    std::vector<VirtualKeyVertex> drawn;
    // The drawing hook captures nothing, so it reaches the local vector through a static pointer.
    static std::vector<VirtualKeyVertex>* sink = &drawn;
    g_VirtualKeyServices.drawTriangles = [](const VirtualKeyVertex* v, int n) { sink->assign(v, v + n); };
    // Fillers, far from the touch and not visible, take up slots 0 to 39.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(Add(1000, 1000, 1, 1, 80), i);
    const int slot = Add(0, 0, 10, 10, 81);
    ASSERT_EQ(slot, 40);
    g_pVirtualKeys[slot].flags |= VK_VISIBLE;
    for (int step = 0; step < 2; ++step) {
        Touch(0, 5, 5);
        IO_Start_Step();
        EXPECT_EQ(IO_Key_Down(81) + IO_Key_Pressed(81) + IO_Key_Released(81), 0);
    }
    IO_Render();
    // One visible key gives two triangles of three corners each; the fillers add none.
    EXPECT_EQ(drawn.size(), 6u);

    // Slot 31 is the last that fires.
    DeleteAllVirtualKeys();
    for (int i = 0; i < 31; ++i) Add(1000, 1000, 1, 1, 80);
    ASSERT_EQ(Add(0, 0, 10, 10, 82), 31);
    Touch(0, 5, 5);
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Pressed(82), 1);
    // Slot 31 is the top bit of the set, 1 << 31. A slot 32 would have no bit left to compare
    // between steps.
    EXPECT_EQ(g_LastVirtualKeys, 0x80000000u);
}

TEST_F(VirtualKeys, HiddenKeysReactAndDeletedKeysDoNothing) {
    std::vector<VirtualKeyVertex> drawn;
    static std::vector<VirtualKeyVertex>* sink = &drawn;
    static int draws = 0;
    draws = 0;
    g_VirtualKeyServices.drawTriangles = [](const VirtualKeyVertex* v, int n) { sink->assign(v, v + n), ++draws; };
    const int hidden = Add(0, 0, 10, 10, 90);
    const int deleted = Add(20, 0, 10, 10, 91);
    g_pVirtualKeys[deleted].flags |= VK_VISIBLE;
    // The slot still has its rectangle and was visible, so both the touch and the drawing below
    // have to go by the flags.
    FreeVirtualKey(deleted);
    FreeVirtualKey(500);  // outside the table: ignored
    FreeVirtualKey(-1);
    Touch(0, 5, 5);
    Touch(1, 25, 5);
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Pressed(90), 1);
    EXPECT_EQ(IO_Key_Pressed(91), 0);
    IO_Render();
    // With nothing visible the hook is not called at all, not even with an empty list.
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(AllocateVirtualKey()->index, deleted);  // the freed slot is handed out again
}

TEST_F(VirtualKeys, ButtonKeysShowPressedFirstAndHeldAfter) {
    const int k = Add(0, 0, 10, 10, 0);
    g_pVirtualKeys[k].button = 2;
    struct Step {
        bool touching;
        int down, pressed, released;
    };
    // A button key reads only pressed on its first step and down from the second on, whereas a
    // keyboard key reads both at once.
    const Step steps[] = {{true, 0, 1, 0}, {true, 1, 0, 0}, {false, 0, 0, 1}};
    for (const Step& s : steps) {
        if (s.touching) Touch(0, 1, 1);
        IO_Start_Step();
        EXPECT_EQ(IO_Button_Down(2, 0), s.down);
        EXPECT_EQ(IO_Button_Pressed(2, 0), s.pressed);
        EXPECT_EQ(IO_Button_Released(2, 0), s.released);
    }
}

// Codes that come back from a saved game or a script outside their tables
// produce nothing (and touch nothing, under the address sanitizer).
TEST_F(VirtualKeys, KeyCodesAndButtonsOutsideTheirTablesProduceNothing) {
    // All six keys share one rectangle, so one touch hits every one. The last pair names neither a
    // key nor a button.
    const int pairs[][2] = {{256, 0}, {-1, 0}, {1000000, 0}, {0, 6}, {0, -1}, {0, 0}};
    for (const auto& [key, button] : pairs) {
        const int k = Add(0, 0, 10, 10, key);
        g_pVirtualKeys[k].button = button;
    }
    Touch(0, 1, 1);
    IO_Start_Step();
    // A second held step is needed because button keys show down only from then on.
    Touch(0, 1, 1);
    IO_Start_Step();
    for (int key = 0; key < IO_KEYS; ++key) EXPECT_EQ(IO_Key_Down(key) + IO_Key_Pressed(key), 0) << key;
    for (int b = 1; b <= IO_BUTTONS; ++b) EXPECT_EQ(IO_Button_Down(b, 0) + IO_Button_Pressed(b, 0), 0) << b;
    // The hits are still recorded, bits 0 to 5 for the six slots; only their effect on the key and
    // button tables is left out.
    EXPECT_EQ(g_LastVirtualKeys, 0x3Fu);
}

TEST_F(VirtualKeys, PointersAreMappedToGuiSpace) {
    static float matrix[16];
    std::memset(matrix, 0, sizeof matrix);
    // Entries 0 and 5 scale x and y, and entries 12 and 13 move them.
    matrix[0] = 0.5f, matrix[5] = 0.5f, matrix[12] = 3.0f, matrix[13] = -2.0f;
    g_VirtualKeyServices.screenToGui = [] { return static_cast<const float*>(matrix); };
    // A rectangle of a single position, so a mapping that is off by one misses it.
    Add(100, 100, 1, 1, 95);
    Touch(0, 194, 204);  // 194 / 2 + 3 = 100, 204 / 2 - 2 = 100
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Pressed(95), 1);

    // The mapped x is about 1.9e22. Converting that to int would be undefined, so it has to be
    // rejected while still a float. The key was held a step ago, so the miss shows as a release.
    matrix[0] = 1e20f;  // far beyond any int: no hit
    Touch(0, 194, 204);
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Released(95), 1);
}

TEST_F(VirtualKeys, VisibleKeysAreDrawnAsTwoWhiteTriangles) {
    std::vector<VirtualKeyVertex> drawn;
    static std::vector<VirtualKeyVertex>* sink = &drawn;
    g_VirtualKeyServices.drawTriangles = [](const VirtualKeyVertex* v, int n) { sink->assign(v, v + n); };
    // A GUI height of -1 means none is set, and the device's 300 is used, so y is not scaled.
    g_VirtualKeyServices.guiSize = [](int* w, int* h) { *w = 100, *h = -1; };
    g_VirtualKeyServices.deviceSize = [](int* w, int* h) { *w = 220, *h = 300; };
    // The offset applies on both sides: 220 - 2 * 10 leaves 200 for a GUI width of 100. So x = 10
    // becomes 10 + 20 = 30, and the right edge 30 becomes 70.
    g_VirtualKeyServices.fullScreenOffset = [](int* x, int* y) { *x = 10, *y = 0; };
    const int k = Add(10, 30, 20, 60, 65);
    g_pVirtualKeys[k].flags |= VK_VISIBLE;
    IO_Render();
    ASSERT_EQ(drawn.size(), 6u);
    // x: 10 + gx / 100 * 200; y: gy / 300 * 300.
    const float expect[6][2] = {{30, 30}, {70, 30}, {70, 90}, {70, 90}, {30, 90}, {30, 30}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(drawn[i].x, expect[i][0]) << i;
        EXPECT_FLOAT_EQ(drawn[i].y, expect[i][1]) << i;
        EXPECT_FLOAT_EQ(drawn[i].z, 0.5f);
        EXPECT_EQ(drawn[i].colour, 0xFFFFFFFFu);
        EXPECT_EQ(drawn[i].u + drawn[i].v, 0.0f);
    }
}

// Copies rather than casting, since the offset given in bytes need not be aligned for int32_t.
std::vector<int32_t> Words(IBuffer& b, size_t from, size_t count) {
    std::vector<int32_t> out(count);
    std::memcpy(out.data(), b.m_pData + from, count * 4);
    return out;
}

TEST_F(VirtualKeys, SavedTableReadsBackAndUntrustedTablesStopAtTheirBytes) {
    IBuffer empty(16, eBuffer_Format_Grow, 1);
    VirtualKeys_Serialise(&empty);
    // Tag and count take 8 bytes, then all 128 slots are written whether used or not: 5640 bytes.
    // The buffer starts at 16 and has to grow.
    ASSERT_EQ(empty.m_usedSize, 8u + 128u * 44u);
    EXPECT_EQ(Words(empty, 0, 2), (std::vector<int32_t>{854, 128}));
    // A slot is two 16-bit values, flags and index, and ten 32-bit ones: 4 + 40 = 44 bytes. A free
    // slot still carries its index.
    for (int i = 0; i < 128; ++i) {
        int16_t head[2];
        std::memcpy(head, empty.m_pData + 8 + i * 44, 4);
        EXPECT_EQ(head[0], 0);
        EXPECT_EQ(head[1], i);
        EXPECT_EQ(Words(empty, 8 + i * 44 + 4, 10), std::vector<int32_t>(10, 0));
    }

    const int k = Add(1, 2, 3, 4, 65);
    g_pVirtualKeys[k].flags |= VK_VISIBLE;
    // The reserved fields have to survive saving and loading unchanged too.
    g_pVirtualKeys[k].reserved1 = 7;
    IBuffer saved(16, eBuffer_Format_Grow, 1);
    VirtualKeys_Serialise(&saved);
    // Emptied first, so that what is found after loading comes from the buffer. The rewind is
    // needed because writing left the position at the end.
    DeleteAllVirtualKeys();
    saved.Seek(eBuffer_Start, 0);
    EXPECT_TRUE(VirtualKeys_DeSerialise(&saved));
    EXPECT_EQ(g_pVirtualKeys[0].flags, VK_IN_USE | VK_VISIBLE);
    EXPECT_EQ(g_pVirtualKeys[0].bottom, 6);
    EXPECT_EQ(g_pVirtualKeys[0].reserved1, 7);
    EXPECT_EQ(g_pVirtualKeys[0].key, 65);

    // A wrong tag fails after its four bytes.
    saved.m_pData[0] = 0;
    saved.Seek(eBuffer_Start, 0);
    EXPECT_FALSE(VirtualKeys_DeSerialise(&saved));
    EXPECT_EQ(saved.m_position, 4u);

    // A count beyond the bytes: the whole slots there are taken, then it stops.
    DeleteAllVirtualKeys();
    // Exactly 8 + 44 + 20 bytes and not allowed to grow, so reading has to stop inside the second
    // slot.
    IBuffer cut(72, eBuffer_Format_Fixed, 1);
    const int32_t header[2] = {854, 0x7FFFFFFF};
    cut.Write(header, 4, 2);
    cut.Write(saved.m_pData + 8, 1, 44);  // slot 0
    cut.Write(saved.m_pData + 8, 1, 20);  // half a slot
    cut.Seek(eBuffer_Start, 0);
    // A table cut short still counts as read, unlike one with a wrong tag. The 20 bytes of the
    // second slot are not applied, so it stays free.
    EXPECT_TRUE(VirtualKeys_DeSerialise(&cut));
    EXPECT_EQ(g_pVirtualKeys[0].key, 65);
    EXPECT_EQ(g_pVirtualKeys[1].flags, 0);
}

}  // namespace
