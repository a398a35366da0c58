/*
 * Measures where a frame's time goes by building a call tree: entering a scope finds or makes a
 * child of the current node, and leaving it adds the elapsed time and one call. BeginFrame decides
 * whether the frame is measured and sets g_bProfile, which the scope blocks test before they push;
 * EndFrame adds up the totals and may write a report. Time spent in Push is gathered in m_overhead
 * and taken out of the results. The tree grows over many frames until ResetData, and leaves either
 * as bytes through WriteProfileData, which then resets it, or as a text table, which doesn't.
 */
#include "runtime/debug/profiler/profiler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "runtime/core/console.h"
#include "runtime/core/timing.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/registry.h"

bool g_bProfile = false;
int64_t g_ProfileCodeTime = 0;
CProfiler g_Profiler;

namespace {

// Indexed by tag, so the order must be that of the ePRF_ values. A tag added without a name here
// would leave a null pointer at the end of the array.
constexpr const char* kTagNames[ePRF_TagCount] = {
    "HandleCollision",
    "Collision_Instance",
    "Compute_BoundingBox",
    "PreciseCollision",
    "HandleStep",
    "HandleInstanceMovement",
    "PhysicsWorldUpdate",
    "UpdateActiveLists",
    "HandleAlarm",
    "HandleMouse",
    "HandleOther",
    "ParticleSystem_UpdateAll",
    "DrawRoom",
    "DrawTheRoom",
    "GraphicsFlush",
    "SpriteDraw",
    "SpriteDrawSimple",
    "SoundTick",
    "ProcessMessages",
    "Mainloop_Process",
    "RoomSpeedSync",
    "DoAStep",
    "RoundTrip",
    "ProfileCode",
    "TickDebugger",
    "Start_Frame",
    "End_Frame",
};

[[noreturn]] void FatalCheck(const char* what) {
    rel_csol->Output("Profiler check failed: %s\n", what);
    std::abort();
}

// Lowest byte first on any machine: 0x12345678 goes out as 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

}  // namespace

const char* ProfileTagName(int tag) { return tag >= 0 && tag < ePRF_TagCount ? kTagNames[tag] : "<?>"; }

// Naming a dump file also enables profiling; without one it stays off until Enable is called.
// Measuring starts at the next BeginFrame in either case.
void CProfiler::Init(const char* dumpFile, int intervalSeconds, const char* gameName) {
    m_initialised = true;
    m_dumpToFile = dumpFile != nullptr && *dumpFile != '\0';
    m_dumpFile = m_dumpToFile ? dumpFile : "";
    m_gameName = gameName ? gameName : "";
    m_interval = intervalSeconds;
    m_enabled = m_dumpToFile;
    m_paused = m_inFrame = false;
    m_lastDump = -1;
    m_scriptCount = the_numb;
    m_funcCount = g_TotalCodeBlocks;
    m_codeNames.clear();
    m_codeNamesFilled = false;
    m_stack.reserve(10);
    m_nodes.reserve(128);
    ResetData();
    g_bProfile = false;
}

void CProfiler::Clean() {
    if (!m_initialised) return;
    m_initialised = m_enabled = false;
    g_bProfile = false;
    // Swapping with an empty vector gives the memory back, which clear would not. The root node
    // goes too, so nothing may be pushed until Init builds it again.
    std::vector<StackEntry>().swap(m_stack);
    std::vector<Node>().swap(m_nodes);
    std::vector<std::string>().swap(m_codeNames);
    m_codeNamesFilled = false;
    m_dumpFile.clear();
}

void CProfiler::ResetData() {
    m_frameCount = 0;
    m_stepTotal = m_frameTotal = m_frameToFrame = 0;
    m_stack.clear();
    m_nodes.clear();
    // Node 0 is the root that the top-level scopes hang from. A link of -1 means no child or no
    // sibling.
    m_nodes.push_back({0, 0, 0, -1, -1, 0});
    m_current = 0;
}

uint32_t CProfiler::CheckedKey(int type, int id) const {
    if (type != TYPE_SCRIPT && type != TYPE_FUNCTION && type != TYPE_ENGINE) FatalCheck("known node type");
    if (id < 0) FatalCheck("id >= 0");
    if (type == TYPE_ENGINE && id >= ePRF_TagCount) FatalCheck("id < ePRF_TagCount");
    // Built-ins and code blocks made after Init (a restart's reload, code
    // made at run time) lie above the counts taken then (m_scriptCount,
    // m_funcCount); their ids stand.
    return uint32_t(type) << 28 | (uint32_t(id) & 0x0FFFFFFFu);
}

// Looks only among the children of the current node, so a function called from two places has a
// node for each. New nodes go to the end of the sibling list, which keeps the order of first
// calls.
int CProfiler::FindOrCreate(uint32_t key) {
    int last = -1;
    for (int c = m_nodes[size_t(m_current)].firstChild; c >= 0; c = m_nodes[size_t(c)].nextSibling) {
        if (m_nodes[size_t(c)].key == key) return c;
        last = c;
    }
    // Growing may move the nodes. The links, the stack and m_current hold indices and stay valid,
    // but a Node reference must not be kept across this call.
    if (m_nodes.size() + 1 >= m_nodes.capacity()) m_nodes.reserve(m_nodes.capacity() * 2);
    const int index = int(m_nodes.size());
    m_nodes.push_back({key, 0, 0, -1, -1, 0});
    if (last < 0)
        m_nodes[size_t(m_current)].firstChild = index;
    else
        m_nodes[size_t(last)].nextSibling = index;
    return index;
}

void CProfiler::Push(int type, int id) {
    const int64_t entry = Timing_Time();
    const uint32_t key = CheckedKey(type, id);
    const int node = FindOrCreate(key);
    m_current = node;
    if (m_stack.size() == m_stack.capacity()) m_stack.reserve(m_stack.capacity() + 10);
    m_stack.push_back({type, id, node, 0});
    const int64_t now = Timing_Time();
    m_overhead += now - entry;
    // The overhead so far is taken off here and the overhead at the end in Pop, so only what
    // nested pushes added in between is removed. Time 1000 with overhead 20 stores 980; a Pop at
    // 1100 with overhead 25 gives 1100 - 980 - 25 = 95, the 100 that passed less the 5 of nested
    // pushes.
    m_stack.back().start = now - m_overhead;
}

void CProfiler::Pop() {
    // An unmatched Pop ends the program.
    if (m_stack.empty()) FatalCheck("pNode != NULL");
    const StackEntry top = m_stack.back();
    m_stack.pop_back();
    const auto elapsed = uint32_t(Timing_Time() - top.start - m_overhead);
    Node& n = m_nodes[size_t(top.node)];
    n.total += elapsed;
    n.frameTime += elapsed;
    ++n.calls;
    m_current = m_stack.empty() ? 0 : m_stack.back().node;
}

// Adds a time the caller has measured as a leaf under the current node. Neither the stack nor
// m_current changes, so nothing has to be popped.
void CProfiler::AddNodeDirect(int type, int id, uint64_t micros) {
    if (!g_bProfile) return;
    Node& n = m_nodes[size_t(FindOrCreate(CheckedKey(type, id)))];
    ++n.calls;
    n.total += micros;
    n.frameTime += uint32_t(micros);
}

// Pausing takes effect at once, while resuming waits for the next BeginFrame, so measuring never
// starts in the middle of a frame. Enable works the same way.
void CProfiler::Pause(bool paused) {
    m_paused = paused;
    if (paused) g_bProfile = false;
}

void CProfiler::Enable(bool enabled) {
    m_enabled = enabled;
    if (!enabled) g_bProfile = false;
}

void CProfiler::BeginFrame() {
    const int64_t now = Timing_Time();
    if (!m_enabled) {
        g_bProfile = false;
        // Zero marks that there is no previous frame, so the time spent disabled or paused isn't
        // added to m_frameToFrame.
        m_frameStart = 0;
        return;
    }
    g_bProfile = !m_paused;
    if (m_paused) {
        m_frameStart = 0;
        return;
    }
    m_inFrame = true;
    g_ProfileCodeTime = m_overhead;
    // Start times on the stack are relative to the old overhead, so the stack is emptied together
    // with it. This also drops entries left by scopes that were cut off by a pause.
    m_overhead = 0;
    m_stack.clear();
    m_current = 0;
    if (m_frameStart != 0) m_frameToFrame += now - m_frameStart;
    m_frameStart = now;
}

void CProfiler::EndFrame() {
    // Cleared before the early return, so that WriteProfileData isn't held off after a frame in
    // which profiling was stopped.
    m_inFrame = false;
    if (!g_bProfile) return;
    const int64_t now = Timing_Time();
    ++m_frameCount;
    m_frameTotal += now - m_frameStart - m_overhead;
    if (m_dumpToFile && m_interval > 0) {
        // The first measured frame only starts the clock. With an interval of 5, a dump follows
        // once more than 5000000 microseconds have passed.
        if (m_lastDump < 0) {
            m_lastDump = now;
        } else if (now - m_lastDump > int64_t(m_interval) * 1000000) {
            DumpProfileData();
            m_lastDump = now;
        }
    }
}

// Pushes without testing g_bProfile, so each call needs its EndStep before the next BeginFrame
// empties the stack, or Pop aborts.
void CProfiler::BeginStep() {
    m_stepStart = Timing_Time() - m_overhead;
    m_lastStep = 0;
    Push(TYPE_ENGINE, ePRF_DoAStep);
}

void CProfiler::EndStep() {
    Pop();
    m_lastStep = Timing_Time() - m_overhead - m_stepStart;
    m_stepTotal += m_lastStep;
}

void CProfiler::WriteProfileData(std::vector<uint8_t>& out) {
    // A single zero is the whole answer inside a frame or before one has been counted. The refusal
    // inside a frame also keeps ResetData below from removing nodes that open scopes still refer
    // to.
    if (m_inFrame || m_frameCount == 0) {
        Put32(out, 0);
        return;
    }
    Put32(out, uint32_t(m_frameCount));
    PutF32(out, float(double(m_frameTotal) / 1000.0));
    PutF32(out, float(double(m_stepTotal) / 1000.0));
    PutF32(out, float(double(m_frameToFrame) / 1000.0));
    Put32(out, uint32_t(m_nodes.size()));
    // Nodes go out in array order because the child and sibling links are positions in that array;
    // a link of -1 is sent as 0xFFFFFFFF.
    for (const Node& n : m_nodes) {
        const uint32_t type = n.key >> 28, id = n.key & 0x0FFFFFFFu;
        // The key is repacked in decimal: type 2 with id 5 becomes 200005.
        Put32(out, id + type * 100000u);
        Put32(out, uint32_t(n.calls));
        Put32(out, uint32_t(n.total));
        Put32(out, uint32_t(n.firstChild));
        Put32(out, uint32_t(n.nextSibling));
    }
    Put32(out, 0);
    ResetData();
}

void CProfiler::ProfileDump() {
    if (m_initialised && m_dumpToFile && !m_dumpFile.empty()) DumpProfileData();
}

std::string CProfiler::NameOf(uint32_t key) const {
    const int type = int(key >> 28), id = int(key & 0x0FFFFFFFu);
    if (type == TYPE_FUNCTION)
        return id < int(m_codeNames.size()) && !m_codeNames[size_t(id)].empty() ? m_codeNames[size_t(id)] : "<?>";
    if (type == TYPE_ENGINE) return std::string("[") + ProfileTagName(id) + "]";
    return id < the_numb && the_functions[id].f_name ? the_functions[id].f_name : "<?>";
}

void CProfiler::DumpProfileData() {
    dbg_csol->Output("Dumping profile data to %s\n", m_dumpFile.c_str());
    FILE* f = std::fopen(m_dumpFile.c_str(), "w");
    if (!f) {
        dbg_csol->Output("...FAILED to open file\n");
        return;
    }
    // Names of code blocks are collected at the first dump and kept until Init or Clean. NameOf
    // prints "<?>" for an id without a name.
    if (!m_codeNamesFilled) {
        m_codeNamesFilled = true;
        m_codeNames.assign(size_t(std::max(g_TotalCodeBlocks, 0)), std::string());
        for (CCode* c = g_pFirstCode; c; c = c->m_pNextCode)
            if (c->m_codeIndex >= 0 && c->m_codeIndex < int(m_codeNames.size()) && c->m_pCodeName)
                m_codeNames[size_t(c->m_codeIndex)] = c->m_pCodeName;
    }
    struct Row {
        uint32_t key;
        uint64_t calls = 0, total = 0;
    };
    std::map<uint32_t, Row> merged;
    // Merges the nodes of one function from all its callers into one row, leaving out the root.
    // Times include the callees, so rows overlap and don't add up to the frame time.
    for (size_t i = 1; i < m_nodes.size(); ++i) {
        Row& r = merged[m_nodes[i].key];
        r.key = m_nodes[i].key;
        r.calls += m_nodes[i].calls;
        r.total += m_nodes[i].total;
    }
    std::vector<Row> rows;
    rows.reserve(merged.size());
    for (const auto& [key, row] : merged) rows.push_back(row);
    // Longest total first; equal totals stay in key order, as the map gave them.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.total > b.total; });

    char line[1022];
    const auto emit = [&](const char* format, auto... args) {
        std::snprintf(line, sizeof line, format, args...);
        std::fputs(line, f);
        std::fputc('\n', f);
    };
    const double frames = m_frameCount > 0 ? m_frameCount : 1;
    const double frameMs = double(m_frameTotal) / 1000.0, stepMs = double(m_stepTotal) / 1000.0;
    emit("%s (%s)\n", m_gameName.c_str(), "Linux");
    emit("%-30s %d", "Frame Count:", m_frameCount);
    emit("%-30s %d", "Frame total ms:", int(frameMs));
    emit("%-30s %.2f", "Average frame time(ms):", frameMs / frames);
    emit("%-30s %.2f", "Average step time(ms):", stepMs / frames);
    emit("%s", "");
    emit("%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Row& r : rows) {
        const std::string name = NameOf(r.key);
        // Totals are in microseconds. Over 100 frames, 200 calls taking 50000 in all print as
        // 0.500 ms a frame, 0.250 ms a call and 2.000 calls a frame.
        emit("%-50s %-12.3f %-12.3f %.3f", name.c_str(), double(r.total) / frames * 0.001,
             r.calls ? double(r.total) / double(r.calls) * 0.001 : 0.0, double(r.calls) / frames);
    }
    std::fclose(f);
}

// Remembers whether it pushed, so a scope entered while profiling was off doesn't pop an entry
// that isn't its own.
CProfiler::ScopeBlock::ScopeBlock(int type, int id) : m_open(g_bProfile) {
    if (m_open) g_Profiler.Push(type, id);
}

CProfiler::ScopeBlock::~ScopeBlock() {
    // If profiling stopped inside the scope, the entry is left on the stack and its time isn't
    // counted.
    if (m_open && g_bProfile) g_Profiler.Pop();
}
