/*
 * Turns pointer contacts on on-screen rectangles into key and button state, and also draws and
 * serialises the table of rectangles. VirtualKeys_Create allocates the table, and a slot whose
 * flags are 0 is free. ProcessVirtualKeys hit-tests the pointers into a bit mask and compares it
 * with the mask of the call before, so that ApplyKey can tell a press, a hold and a release apart.
 * The GUI transform, sizes and drawing come through g_VirtualKeyServices, whose members are tested
 * for null before use.
 */
#include "runtime/run/input/virtual_keys.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/core/seams.h"
#include "runtime/run/input/input_state.h"
#include "runtime/script/value/conversion.h"

// Owned here. It is null exactly when the count below is 0, so loops over the count need no null
// test.
SVirtualKeyDef* g_pVirtualKeys = nullptr;
int g_NumSoftwareKeys = 0;
// Bit i is set when slot i was held at the last processing.
uint32_t g_LastVirtualKeys = 0;
VirtualKeyServices g_VirtualKeyServices;
KV_SEAM(g_VirtualKeyServices, screenToGui, guiSize, deviceSize, fullScreenOffset, drawTriangles);

namespace {

constexpr int kSlots = 128;
// The width of the uint32_t masks; shifting 1u by 32 or more would be undefined. Slots from 32 on
// can be drawn and serialised but do not react to pointers.
constexpr int kPressedBits = 32;  // V2

bool InUse(const SVirtualKeyDef& k) { return (k.flags & VK_IN_USE) != 0; }

// Truncation toward zero; false for a value no int holds (never a hit).
bool TruncateToInt(float v, int32_t* out) {
    // The negated form also rejects NaN, for which both comparisons are false. The upper bound is
    // exclusive because 2147483648 is one more than the largest int32_t.
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return false;
    *out = int32_t(v);
    return true;
}

bool ToGui(int px, int py, int32_t* gx, int32_t* gy) {
    const float* t = g_VirtualKeyServices.screenToGui ? g_VirtualKeyServices.screenToGui() : nullptr;
    if (!t) {
        *gx = px, *gy = py;
        return true;
    }
    // With t[0] 0.5, t[4] 0 and t[12] -10, pixel 100 lands on GUI x 40.
    const float fx = float(px) * t[0] + float(py) * t[4] + t[12];
    const float fy = float(px) * t[1] + float(py) * t[5] + t[13];
    // When the second conversion fails, *gx is already written, so the outputs count only on true.
    return TruncateToInt(fx, gx) && TruncateToInt(fy, gy);
}

bool Hits(const SVirtualKeyDef& k, int32_t gx, int32_t gy) {
    // Right and bottom edges are exclusive: a key from 10 to 20 is hit at 10 to 19, so two keys
    // sharing an edge are not both hit.
    return k.x <= gx && gx < k.right && k.y <= gy && gy < k.bottom;
}

// A slot that is up and unchanged writes nothing, which leaves a key held on a real keyboard
// alone.
void ApplyKey(const SVirtualKeyDef& k, bool down, bool changed) {
    if (k.key >= 1 && k.key < IO_KEYS) {
        if (down) {
            g_IO_KeyDown[k.key] = 1;
            if (changed) g_IO_KeyPressed[k.key] = 1;
        } else if (changed) {
            g_IO_KeyDown[k.key] = 0;
            g_IO_KeyReleased[k.key] = 1;
        }
    } else if (k.key == 0 && k.button >= 1 && k.button <= IO_BUTTONS) {
        const int slot = k.button - 1;  // device 0
        // OR keeps what other sources set in the same step. Unlike a key, a button gets only the
        // pressed flag on its first step and the down flag from the next one; HandleMouse accepts
        // either as held.
        g_IO_ButtonPressed[slot] |= uint8_t(down && changed);
        g_IO_ButtonDown[slot] |= uint8_t(down && !changed);
        g_IO_ButtonReleased[slot] |= uint8_t(!down && changed);
    }
}

// *ok is sticky: after one failed read the later ones are skipped and give 0, so callers can read
// a run of fields and test once.
int32_t ReadS32(IBuffer* buffer, eBuffer_Type type, bool* ok) {
    RValue v = RealRValue(0.0);
    *ok = *ok && buffer->Read(type, &v) == 0;
    return *ok ? INT32_RValue(&v) : 0;
}

void WriteS32(IBuffer* buffer, eBuffer_Type type, int32_t value) {
    // A double holds every int32_t exactly, so the detour through RValue loses nothing.
    RValue v = RealRValue(double(value));
    buffer->Write(type, &v);
}

}  // namespace

void VirtualKeys_Create() {
    // Frees an earlier table first, so a second call does not leak it.
    VirtualKeys_Free();
    g_pVirtualKeys = new SVirtualKeyDef[kSlots]();
    g_NumSoftwareKeys = kSlots;
    for (int i = 0; i < kSlots; ++i) g_pVirtualKeys[i].index = int16_t(i);
    // A bit left from an earlier table would otherwise reach a new slot as a release.
    g_LastVirtualKeys = 0;
}

void VirtualKeys_Free() {
    delete[] g_pVirtualKeys;
    g_pVirtualKeys = nullptr;
    g_NumSoftwareKeys = 0;
}

// The slot is not reserved by this call: until the caller sets its flags, the next call returns
// the same one. A reused slot still holds its former fields. Null means the table is full or
// absent.
SVirtualKeyDef* AllocateVirtualKey() {
    for (int i = 0; i < g_NumSoftwareKeys; ++i)
        if (g_pVirtualKeys[i].flags == 0) return &g_pVirtualKeys[i];
    return nullptr;
}

void FreeVirtualKey(SVirtualKeyDef* slot) {
    if (slot) slot->flags = 0;
}

void FreeVirtualKey(int index) {
    if (index >= 0 && index < g_NumSoftwareKeys) g_pVirtualKeys[index].flags = 0;
}

void DeleteAllVirtualKeys() {
    for (int i = 0; i < g_NumSoftwareKeys; ++i) g_pVirtualKeys[i].flags = 0;
}

void ProcessVirtualKeys() {
    if (!g_pVirtualKeys) return;
    uint32_t pressed = 0;
    for (IOInputEvent& pointer : g_InputEvents) {
        // Only events with a negative state are taken. Setting the state to 0 afterwards keeps the
        // same event from counting again in the next call.
        if (pointer.state >= 0) continue;
        // The loop does not stop at the first hit, so overlapping keys are pressed together.
        for (int i = 0; i < g_NumSoftwareKeys; ++i) {
            const SVirtualKeyDef& k = g_pVirtualKeys[i];
            int32_t gx = 0, gy = 0;
            if (InUse(k) && ToGui(pointer.x, pointer.y, &gx, &gy) && Hits(k, gx, gy) && i < kPressedBits)
                pressed |= 1u << i;
        }
        pointer.state = 0;
    }
    // Keys neither down now nor at the last processing change nothing.
    if ((pressed | g_LastVirtualKeys) == 0) return;
    // With 0011 last time and 0110 now, changed is 0101: slot 0 is released, slot 1 held and slot
    // 2 newly pressed.
    const uint32_t changed = pressed ^ g_LastVirtualKeys;
    for (int i = 0; i < g_NumSoftwareKeys; ++i) {
        const SVirtualKeyDef& k = g_pVirtualKeys[i];
        if (!InUse(k)) continue;
        // Slots past the mask get no bit, so ApplyKey sees them as up and unchanged.
        const uint32_t bit = i < kPressedBits ? 1u << i : 0u;
        ApplyKey(k, (pressed & bit) != 0, (changed & bit) != 0);
    }
    g_LastVirtualKeys = pressed;
}

void IO_Render() {
    // Without a way to draw, the table is not read at all.
    if (!g_VirtualKeyServices.drawTriangles) return;
    int visible = 0;
    for (int i = 0; i < g_NumSoftwareKeys; ++i)
        if (g_pVirtualKeys[i].flags & VK_VISIBLE) ++visible;
    if (visible == 0) return;

    const VirtualKeyServices& s = g_VirtualKeyServices;
    int guiW = -1, guiH = -1, devW = 0, devH = 0, offX = 0, offY = 0;
    if (s.guiSize) s.guiSize(&guiW, &guiH);
    if (s.deviceSize) s.deviceSize(&devW, &devH);
    if (s.fullScreenOffset) s.fullScreenOffset(&offX, &offY);
    // Without a GUI size the device size stands in, so GUI units equal pixels when there is no
    // offset.
    if (guiW == -1) guiW = devW;
    if (guiH == -1) guiH = devH;
    // The offset is a margin on both sides: with devW 1920, offX 100 and guiW 860, x 430 maps to
    // 100 + 0.5 * 1720 = 960.
    const auto screenX = [&](int32_t x) { return float(offX) + float(x) / float(guiW) * float(devW - 2 * offX); };
    const auto screenY = [&](int32_t y) { return float(offY) + float(y) / float(guiH) * float(devH - 2 * offY); };

    std::vector<VirtualKeyVertex> vertices;
    vertices.reserve(size_t(visible) * 6);
    for (int i = 0; i < g_NumSoftwareKeys; ++i) {
        const SVirtualKeyDef& k = g_pVirtualKeys[i];
        if (!(k.flags & VK_VISIBLE)) continue;
        const float l = screenX(k.x), r = screenX(k.right), t = screenY(k.y), b = screenY(k.bottom);
        const auto corner = [](float x, float y) { return VirtualKeyVertex{x, y, 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f}; };
        // Two triangles sharing the diagonal from top left to bottom right, hence the six vertices
        // reserved per key.
        for (const VirtualKeyVertex& v :
             {corner(l, t), corner(r, t), corner(r, b), corner(r, b), corner(l, b), corner(l, t)})
            vertices.push_back(v);
    }
    // The vertices live in a local vector, so the service must use or copy them before it returns.
    s.drawTriangles(vertices.data(), int(vertices.size()));
}

// The order and widths here must match VirtualKeys_DeSerialise: tag, count, then two 16-bit and
// ten 32-bit values per slot.
void VirtualKeys_Serialise(IBuffer* buffer) {
    WriteS32(buffer, eBuffer_S32, VK_SERIAL_TAG);
    WriteS32(buffer, eBuffer_S32, g_NumSoftwareKeys);
    for (int i = 0; i < g_NumSoftwareKeys; ++i) {
        const SVirtualKeyDef& k = g_pVirtualKeys[i];
        WriteS32(buffer, eBuffer_S16, k.flags);
        WriteS32(buffer, eBuffer_S16, k.index);
        for (int32_t v : {k.x, k.y, k.right, k.bottom, k.width, k.height, k.reserved1, k.reserved2, k.key, k.button})
            WriteS32(buffer, eBuffer_S32, v);
    }
}

// False means only a missing or wrong tag. A buffer that ends early still gives true, and the
// slots completed before that stay replaced.
bool VirtualKeys_DeSerialise(IBuffer* buffer) {
    bool ok = true;
    if (ReadS32(buffer, eBuffer_S32, &ok) != VK_SERIAL_TAG || !ok) return false;
    const int32_t count = ReadS32(buffer, eBuffer_S32, &ok);
    // A slot is taken only when all its fields were there; a count larger
    // than the bytes stops at the end of the buffer.
    for (int32_t i = 0; ok && i < count; ++i) {
        SVirtualKeyDef k{};
        k.flags = int16_t(ReadS32(buffer, eBuffer_S16, &ok));
        k.index = int16_t(ReadS32(buffer, eBuffer_S16, &ok));
        for (int32_t* field :
             {&k.x, &k.y, &k.right, &k.bottom, &k.width, &k.height, &k.reserved1, &k.reserved2, &k.key, &k.button})
            *field = ReadS32(buffer, eBuffer_S32, &ok);
        // Slots beyond the table are still read, which moves the buffer past them, but are
        // dropped.
        if (ok && i < g_NumSoftwareKeys) g_pVirtualKeys[i] = k;
    }
    return true;
}
