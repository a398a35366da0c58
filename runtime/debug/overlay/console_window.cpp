// The overlay's "Log" window: the captured console text and a one-line
// command input with history and name completion.
#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/debug/overlay/debug_views.h"
#include "runtime/debug/overlay/overlay_windows.h"
#include "runtime/debug/overlay/resource_windows.h"
#include "runtime/debug/overlay/stat_windows.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

namespace overlay_console {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One argument word as a script value.
void ConvertToRValue(RValue* out, const std::string& text) {
    out->kind = VALUE_UNDEFINED;
    out->v64 = 0;
    if (text.empty()) return;
    if (text[0] == '"') {
        // The characters between the first and the last (dropped whatever it is).
        VXCreateString(out, text.size() >= 2 ? text.substr(1, text.size() - 2).c_str() : "");
        return;
    }
    if (text == "global") {
        VXSetObject(out, g_pGlobal);
        return;
    }
    if (Code_Constant_Find(text.c_str(), out)) return;
    if (text == "true" || text == "false") {
        VXSetBool(out, text == "true");
        return;
    }
    double number = 0;
    if (tryParseDouble(text.c_str(), number)) {
        VXSetReal(out, number);
        return;
    }
    VXCreateString(out, text.c_str());
}

std::string TextOf(const RValue& value) { return VXValueText(value).c_str(); }

// What follows "ERROR : " for a thrown value: a struct's "message" member
// and a line feed, then each text of its "stacktrace" member on a line of
// its own. Anything else thrown has neither: the bare line.
std::string ThrownReport(const RValue& thrown) {
    std::string text;
    const VXObjectBase* obj = KindOf(&thrown) == VALUE_OBJECT ? thrown.pObj : nullptr;
    const RValue* message = obj ? obj->FindValue("message") : nullptr;
    if (message && KindOf(message) == VALUE_STRING) text += TextOf(*message);
    text += "\n";
    const RValue* trace = obj ? obj->FindValue("stacktrace") : nullptr;
    if (trace && KindOf(trace) == VALUE_ARRAY && trace->pRefArray) {
        const RefDynamicArrayOfRValue* lines = trace->pRefArray;
        for (int i = 0; i < lines->length; ++i)
            if (KindOf(&lines->m_Array[i]) == VALUE_STRING) text += TextOf(lines->m_Array[i]) + "\n";
    }
    return text;
}

// The data file's string table, in table order.
template <typename Visit>
void ForEachDataString(Visit visit) {
    const gamedata::SGameData& g = gamedata::g_GameData;
    if (!g.stringTable) return;
    try {
        const gamedata::ImageView& im = g.image;
        const uint32_t n = im.Count(g.stringTable, 4);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t at = im.U32(g.stringTable + 4 + 4 * i);
            const uint32_t length = im.U32(at);
            visit(std::string_view(reinterpret_cast<const char*>(im.At(at + 4, length)), length));
        }
    } catch (const gamedata::GameDataError&) {
        // An entry outside the image: the rest of the table is not offered.
    }
}

}  // namespace

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && IsSpace(c)) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        word.push_back(c);
        inWord = true;
    }
    if (inWord) words.push_back(word);
    return words;
}

std::string Execute(const std::vector<std::string>& words, bool quiet) {
    if (words.empty()) return "";
    const std::string& command = words[0];
    int index = -1;
    if (!Code_Function_Find(command.c_str(), &index)) index = gamedata::Script_Find_Id(command.c_str());
    if (index < 0) {
        const int id = Variable_BuiltIn_Find(command.c_str());
        if (id < 0) return "ERROR : unknown command \"" + command + "\"";
        RValue value{};
        value.kind = VALUE_UNDEFINED;
        Variable_GetBuiltIn_Direct(reinterpret_cast<CInstance*>(g_pGlobal), id, 0, &value);
        std::string text = quiet ? "" : TextOf(value);
        FREE_RValue(&value);
        return text;
    }
    int executeIndex = -1;
    const char* name = nullptr;
    void* routine = nullptr;
    int argc = 0;
    if (!Code_Function_Find("script_execute", &executeIndex)) return "ERROR : unhandled exception";
    Code_Function_GET_the_function(executeIndex, &name, &routine, &argc);
    if (!routine) return "ERROR : unhandled exception";
    std::vector<RValue> args(words.size());
    VXSetReal(&args[0], double(index));
    for (size_t i = 1; i < words.size(); ++i) ConvertToRValue(&args[i], words[i]);
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    std::string text;
    CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
    try {
        reinterpret_cast<TRoutine>(routine)(result, global, global, int(args.size()), args.data());
        text = TextOf(result);
    } catch (const VXKVLException& e) {
        text = "ERROR : " + ThrownReport(e.GetValue());
    } catch (...) {
        text = "ERROR : unhandled exception";
    }
    FREE_RValue(&result);
    for (RValue& a : args) FREE_RValue(&a);
    return quiet ? "" : text;
}

namespace {

// The word the candidates are sorted against.
const char* ms_pPrefix = nullptr;
int ms_nLenPrefix = 0;

// Names beginning with the word first, then shorter names, then byte order.

bool CandidateCompareFunc(const std::string& a, const std::string& b) {
    const size_t n = size_t(ms_nLenPrefix);
    const bool aStarts = a.compare(0, n, ms_pPrefix, n) == 0, bStarts = b.compare(0, n, ms_pPrefix, n) == 0;
    if (aStarts != bStarts) return aStarts;
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

}  // namespace

std::vector<std::string> Candidates(const std::string& word) {
    std::vector<std::string> names;
    auto consider = [&](const char* name) {
        if (name && std::strstr(name, word.c_str())) names.emplace_back(name);
    };
    for (int i = 0; i < the_numb; ++i) {
        const char* name = nullptr;
        void* fn = nullptr;
        int argc = 0;
        Code_Function_GET_the_function(i, &name, &fn, &argc);
        if (!name || name[0] == '@' || (name[0] && name[1] == '@')) continue;
        consider(name);
    }
    for (int id = 0; id < builtin_numb; ++id) consider(Variable_BuiltIn_Find_Name(id));
    for (size_t i = 0; i < gamedata::g_ObjectSlots.size(); ++i)
        if (gamedata::Object_Exists(int(i))) consider(gamedata::Object_Name(int(i)));
    ForEachDataString([&](std::string_view text) {
        if (text.find_first_of(" \r\n@") != std::string_view::npos) return;
        if (text.find(word) == std::string_view::npos) return;
        if (std::find(names.begin(), names.end(), text) != names.end()) return;
        names.emplace_back(text);
    });
    ms_pPrefix = word.c_str();
    ms_nLenPrefix = int(word.size());
    std::sort(names.begin(), names.end(), CandidateCompareFunc);
    ms_pPrefix = nullptr;
    ms_nLenPrefix = 0;
    return names;
}

}  // namespace overlay_console

namespace {

class KVLogWindow : public KVDebugWindowBase {
public:
    KVLogWindow() : KVDebugWindowBase("Log", 0x4) {}
    void Render() override;

private:
    static int MyCallback(ImGuiInputTextCallbackData* data) {
        return static_cast<KVLogWindow*>(data->UserData)->OnInput(data);
    }
    int OnInput(ImGuiInputTextCallbackData* data);
    void CheckAndPopulateCandidates(ImGuiInputTextCallbackData* data);
    void Submit();
    void DrawAutoComplete(ImVec2 position, ImVec2 size, bool* focused);
    static std::string WordBeforeCursor(const ImGuiInputTextCallbackData* data, int* start);

    bool m_scrollToEnd = true;
    bool m_reclaimFocus = true;
    char m_input[1024] = {};
    bool m_scrollCompletion = false;
    bool m_completionOpen = false;
    int m_accepted = -1;
    int m_selected = -1;
    int m_completedLength = -1;
    std::vector<std::string> m_candidates;
    std::vector<std::string> m_history;  // oldest first
    int m_historyPos = -1;               // -1: not browsing
};

std::string KVLogWindow::WordBeforeCursor(const ImGuiInputTextCallbackData* data, int* start) {
    int begin = data->CursorPos;
    while (begin > 0) {
        const char c = data->Buf[begin - 1];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') break;
        --begin;
    }
    if (start) *start = begin;
    return std::string(data->Buf + begin, size_t(data->CursorPos - begin));
}

void KVLogWindow::CheckAndPopulateCandidates(ImGuiInputTextCallbackData* data) {
    const std::string word = WordBeforeCursor(data, nullptr);
    if (word.size() < 2 || int(word.size()) == m_completedLength) return;
    m_completedLength = int(word.size());
    m_candidates = overlay_console::Candidates(word);
    if (!m_candidates.empty()) {
        m_completionOpen = true;
        m_selected = 0;
        m_reclaimFocus = true;
    }
}

int KVLogWindow::OnInput(ImGuiInputTextCallbackData* data) {
    switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackCompletion:
        CheckAndPopulateCandidates(data);
        break;
    case ImGuiInputTextFlags_CallbackHistory: {
        const bool up = data->EventKey == ImGuiKey_UpArrow;
        if (m_completionOpen) {
            const int n = int(m_candidates.size());
            if (n > 0)
                m_selected =
                    up ? (m_selected <= 0 ? n - 1 : m_selected - 1) : (m_selected + 1 >= n ? 0 : m_selected + 1);
            m_scrollCompletion = true;
            break;
        }
        if (m_history.empty()) break;
        const int n = int(m_history.size());
        if (m_historyPos < 0)
            m_historyPos = n - 1;
        else if (up)
            m_historyPos = m_historyPos == 0 ? n - 1 : m_historyPos - 1;
        else
            m_historyPos = m_historyPos + 1 >= n ? 0 : m_historyPos + 1;
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, m_history[size_t(m_historyPos)].c_str());
        break;
    }
    case ImGuiInputTextFlags_CallbackAlways:
        if (!m_completionOpen) break;
        if (m_accepted < 0) {
            CheckAndPopulateCandidates(data);
            break;
        }
        if (m_accepted < int(m_candidates.size())) {
            int start = 0;
            WordBeforeCursor(data, &start);
            data->DeleteChars(start, data->CursorPos - start);
            data->InsertChars(start, m_candidates[size_t(m_accepted)].c_str());
        }
        m_completionOpen = false;
        m_accepted = m_selected = -1;
        break;
    default:
        break;
    }
    return 0;
}

void KVLogWindow::Submit() {
    m_scrollToEnd = true;
    const std::string command = m_input;
    const std::vector<std::string> words = overlay_console::SplitWords(command);
    if (!words.empty()) {
        m_history.push_back(command);
        dbg_csol->Output(">%s\n", command.c_str());
        const std::string output = overlay_console::Execute(words, false);
        dbg_csol->Output("%s\n", output.c_str());
    }
}

void KVLogWindow::DrawAutoComplete(ImVec2 position, ImVec2 size, bool* focused) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::SetNextWindowPos(position, ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_HorizontalScrollbar |
                                   ImGuiWindowFlags_NoNav;
    ImGui::Begin("input_popup", nullptr, flags);
    ImGui::PushAllowKeyboardFocus(false);
    for (int i = 0; i < int(m_candidates.size()); ++i) {
        ImGui::PushID(i);
        const bool selected = i == m_selected;
        if (selected) ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(1, 0, 0, 1));
        if (ImGui::Selectable(m_candidates[size_t(i)].c_str(), selected)) m_accepted = i;
        if (selected) {
            ImGui::PopStyleColor();
            if (m_scrollCompletion) {
                ImGui::SetScrollHereY(0.5f);
                m_scrollCompletion = false;
            }
        }
        ImGui::PopID();
    }
    ImGui::PopAllowKeyboardFocus();
    *focused = ImGui::IsWindowFocused();
    ImGui::End();
    ImGui::PopStyleVar();
}

void KVLogWindow::Render() {
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    ImGui::Begin("console", &open);
    bool consoleFocused = false;
    ImVec2 listPos, listSize;
    if (!ImGui::IsWindowCollapsed()) {
        const float footer = ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
        ImGui::BeginChild("scrolling", ImVec2(0, -footer), false, ImGuiWindowFlags_HorizontalScrollbar);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
        const std::string text = ImGui_CapturedText();
        ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
        ImGui::PopStyleVar();
        if (m_scrollToEnd) ImGui::SetScrollHereY(1.0f);
        ImGui::EndChild();
        ImGui::Separator();
        if (ImGui::IsWindowAppearing() || m_reclaimFocus) {
            ImGui::SetKeyboardFocusHere(0);
            m_reclaimFocus = false;
        }
        ImGui::PushItemWidth(-12 * ImGui::GetStyle().ItemSpacing.x);
        ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCompletion |
                                    ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackAlways;
        if (m_completionOpen) flags |= ImGuiInputTextFlags_AlwaysOverwrite;
        const bool entered = ImGui::InputText("##Console", m_input, sizeof m_input, flags, MyCallback, this);
        ImGui::PopItemWidth();
        listPos = ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y);
        listSize = ImVec2(ImGui::GetItemRectSize().x - 60, ImGui::GetFrameHeightWithSpacing() * 4);
        if (entered) {
            if (m_completionOpen) {
                m_accepted = m_selected;
            } else {
                Submit();
                m_reclaimFocus = true;
                m_input[0] = 0;
                m_historyPos = -1;
                m_completionOpen = false;
                m_selected = -1;
            }
        }
        if (m_accepted >= 0) ImGui::SetKeyboardFocusHere(-1);
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsAnyItemActive() &&
            !ImGui::IsMouseClicked(0)) {
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
                m_completionOpen = false;
                m_accepted = m_selected = -1;
                m_input[0] = 0;
            }
            ImGui::SetKeyboardFocusHere(-1);
        }
        ImGui::SameLine();
        if (ImGui::Button("Clear")) ImGui_ClearCapturedText();
        ImGui::SameLine();
        if (ImGui::Button("Copy")) ImGui::LogToClipboard();
    }
    UpdateWindowState();
    consoleFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    ImGui::End();
    if (open && m_completionOpen) {
        bool listFocused = false;
        DrawAutoComplete(listPos, listSize, &listFocused);
        if (!consoleFocused && !listFocused) m_completionOpen = false;
    }
}

}  // namespace

KVDebugWindowBase *g_pFPS = nullptr, *g_pLog = nullptr, *g_pAudio = nullptr, *g_pGCView = nullptr,
                  *g_pTextureGroupView = nullptr, *g_pTextureView = nullptr, *g_pFlexPanelView = nullptr,
                  *g_pDebugView = nullptr;

std::vector<KVDebugWindowBase*> CreateOverlayWindows() {
    g_pFPS = new KVFPSWindow();
    g_pLog = new KVLogWindow();
    g_pAudio = new KVAudioWindow();
    g_pGCView = new KVMemoryView();
    g_pTextureGroupView = new KVTextureGroupView();
    g_pTextureView = new KVTextureView();
    g_pFlexPanelView = new KVFlexPanelView();
    g_pDebugView = new KVDebugViewControl();
    // In the order of the "Debug" menu.
    return {g_pFPS, g_pLog, g_pAudio, g_pGCView, g_pTextureGroupView, g_pTextureView, g_pFlexPanelView, g_pDebugView};
}
