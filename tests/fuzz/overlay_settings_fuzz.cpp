// The overlay's window settings file (imgui.ini in the save area), as Dear
// ImGui reads it at the overlay's first frame: any bytes are read, and the
// windows it names can then be begun, drawn and their settings written back.
#include <imgui.h>

#include <cstdint>
#include <string>

namespace {

void Frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(640, 480);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    for (const char* name : {"console", "Memory", "FPS###FPS", "Textures", "Debug##Default"}) {
        ImGui::Begin(name);
        ImGui::TextUnformatted("text");
        ImGui::End();
    }
    ImGui::Render();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing on disk: the bytes come from the input
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    const std::string text(reinterpret_cast<const char*>(data), size);
    ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
    Frame();
    Frame();
    size_t written = 0;
    const char* saved = ImGui::SaveIniSettingsToMemory(&written);
    // What was written reads back.
    ImGui::LoadIniSettingsFromMemory(saved, written);
    ImGui::DestroyContext();
    return 0;
}
