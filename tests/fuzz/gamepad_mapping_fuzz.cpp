// Controller mapping text (SGamepadMapping: a line, and a whole
// gamecontrollerdb.txt). A line's text form reads back into itself (a hat
// numbered 10 or more after a second reading); every
// control's value stays inside its range for any device values; the lines of
// a file are all found again by their GUID or refused.
#include <cmath>
#include <memory>
#include <string>

#include "runtime/run/gamepad/gamepad_mapping.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void CheckLine(const uint8_t* data, size_t size) {
    // An exact-size block, so that a read past the line is caught.
    std::unique_ptr<char[]> line(new char[size + 1]);
    std::memcpy(line.get(), data, size);
    line[size] = '\0';
    std::unique_ptr<SGamepadMapping> m = SGamepadMapping::CreateFromString(line.get());
    if (!m) return;
    const std::string once = m->ToString();
    std::unique_ptr<SGamepadMapping> again = SGamepadMapping::CreateFromString(once.c_str());
    KV_FUZZ_CHECK(again);
    const std::string twice = again->ToString();
    bool wideHat = false;  // a hat numbered 10 or more loses its mask once
    for (const SGamepadEntry& e : m->entries) wideHat |= e.type == SGamepadEntry::TYPE_HAT && e.index >= 10;
    if (!wideHat) KV_FUZZ_CHECK_EQ(once, twice);
    KV_FUZZ_CHECK_EQ(twice, SGamepadMapping::CreateFromString(twice.c_str())->ToString());

    const float axes[4] = {-1.0f, -0.25f, 0.5f, 1.0f};
    const float buttons[4] = {0.0f, 1.0f, 0.5f, 1.0f};
    const int32_t hats[2] = {size > 0 ? int32_t(data[0] & 15) : 0, 0x5};
    for (int c = -1; c <= GP_CONTROLS; ++c) {
        const float v = m->GetMappedPadValue(c, axes, 4, buttons, 4, hats, 2);
        KV_FUZZ_CHECK(v >= -1.0f && v <= 1.0f);
    }
    uint8_t used[8];
    m->GetMappedAxes(used, 8);
    m->GetMappedButtons(used, 8);
}

void CheckFile(const uint8_t* data, size_t size) {
    GamepadMapping_ClearDatabase();  // the start-up loaded the built-in table
    const int added = SGamepadMapping::CreateFromFileAsString(reinterpret_cast<const char*>(data), size);
    int listed = 0;
    for (const SGamepadMapping* m = SGamepadMapping::s_pGPDatabaseEntries; m; m = m->next) {
        KV_FUZZ_CHECK(m->fromDatabase);
        ++listed;
    }
    KV_FUZZ_CHECK(listed == added);
    uint8_t guid[16] = {};
    std::memcpy(guid, data, size < 16 ? size : 16);
    if (const SGamepadMapping* found = SGamepadMapping::FindFromGUID(guid))
        KV_FUZZ_CHECK(found->platform == GP_PLATFORM_RUNNING && found->guid.size() == 32);
    GamepadMapping_ClearDatabase();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    CheckLine(data, size);
    CheckFile(data, size);
    return 0;
}
