#pragma once
// The timing profiler: a call tree of built-in calls (type 0), code blocks
// (type 1) and engine phases (type 6), measured in microseconds of
// Timing_Time with the profiler's own time taken out of every interval.
//
//  P1. A node key is type << 28 | (id & 0x0FFFFFFF). Push finds or makes the
//      current node's child with that key (first match along the sibling
//      chain, else appended as the last child) and makes it current; Pop
//      adds the interval to it and makes the new top's node (or the root)
//      current. The pool starts at 128 nodes and doubles; node 0 is the root.
//  P2. g_bProfile is set between BeginFrame and EndFrame of a frame that is
//      enabled and not paused; callers push only while it is set.
//  P3. The debugger's block (WriteProfileData) is a single s32 0 during a
//      frame or before any frame was counted (nothing reset); otherwise the
//      totals and the node pool, and the data is reset.
//  P4. The text dump (-profiledump name interval) merges the nodes of one key
//      into one row, sorted by total time, largest first; it is rewritten
//      every interval seconds (0: only at game end).
// Main thread; the debugger's background thread reads the block while the
// main thread is held in a modal window (the profiler is paused then).
#include <cstdint>
#include <string>
#include <vector>

extern bool g_bProfile;
// The profiler's own time in the previous frame (the frame loop takes it out
// of its pacing).
extern int64_t g_ProfileCodeTime;

// The engine phase tags (type 6).
enum EProfileTag {
    ePRF_HandleCollision,
    ePRF_Collision_Instance,
    ePRF_Compute_BoundingBox,
    ePRF_PreciseCollision,
    ePRF_HandleStep,
    ePRF_HandleInstanceMovement,
    ePRF_PhysicsWorldUpdate,
    ePRF_UpdateActiveLists,
    ePRF_HandleAlarm,
    ePRF_HandleMouse,
    ePRF_HandleOther,
    ePRF_ParticleSystem_UpdateAll,
    ePRF_DrawRoom,
    ePRF_DrawTheRoom,
    ePRF_GraphicsFlush,
    ePRF_SpriteDraw,
    ePRF_SpriteDrawSimple,
    ePRF_SoundTick,
    ePRF_ProcessMessages,
    ePRF_Mainloop_Process,
    ePRF_RoomSpeedSync,
    ePRF_DoAStep,
    ePRF_RoundTrip,
    ePRF_ProfileCode,
    ePRF_TickDebugger,
    ePRF_Start_Frame,
    ePRF_End_Frame,
    ePRF_TagCount
};
const char* ProfileTagName(int tag);

class CProfiler {
public:
    static constexpr int TYPE_SCRIPT = 0;    // a built-in function (by index)
    static constexpr int TYPE_FUNCTION = 1;  // a code block (by code index)
    static constexpr int TYPE_ENGINE = 6;    // an engine phase (EProfileTag)

    struct Node {
        uint32_t key;
        uint64_t calls;
        uint64_t total;  // µs
        int32_t firstChild;
        int32_t nextSibling;
        uint32_t frameTime;  // µs of the current frame
    };

    // Starts the profiler for a run; enabled only when a dump
    // file is named.
    void Init(const char* dumpFile, int intervalSeconds, const char* gameName);
    void Clean();
    void BeginFrame();
    void EndFrame();
    void BeginStep();
    void EndStep();
    void Push(int type, int id);
    void Pop();
    void AddNodeDirect(int type, int id, uint64_t micros);
    void Pause(bool paused);
    void Enable(bool enabled);
    void ResetData();
    // Appends the profile block to out, little-endian.
    void WriteProfileData(std::vector<uint8_t>& out);
    // At game end: the dump, when dumping to a file.
    void ProfileDump();
    void DumpProfileData();

    bool Initialised() const { return m_initialised; }
    bool Enabled() const { return m_enabled; }
    bool Paused() const { return m_paused; }
    int FrameCount() const { return m_frameCount; }
    // Regions entered and not left; the type of the innermost (-1 none).
    int StackDepth() const { return int(m_stack.size()); }
    int TopType() const { return m_stack.empty() ? -1 : m_stack.back().type; }
    const std::vector<Node>& Nodes() const { return m_nodes; }

    // Runs one Push/Pop pair of (type, id) where g_bProfile is set.
    class ScopeBlock {
    public:
        ScopeBlock(int type, int id);
        ~ScopeBlock();
        ScopeBlock(const ScopeBlock&) = delete;
        ScopeBlock& operator=(const ScopeBlock&) = delete;

    private:
        bool m_open;
    };

private:
    struct StackEntry {
        int32_t type, id, node;
        int64_t start;
    };
    int FindOrCreate(uint32_t key);
    uint32_t CheckedKey(int type, int id) const;
    std::string NameOf(uint32_t key) const;

    int64_t m_overhead = 0;
    std::vector<StackEntry> m_stack;
    std::vector<Node> m_nodes;
    bool m_initialised = false, m_enabled = false, m_paused = false, m_inFrame = false, m_dumpToFile = false;
    std::string m_dumpFile, m_gameName;
    int64_t m_lastDump = -1;
    std::vector<std::string> m_codeNames;
    bool m_codeNamesFilled = false;
    int m_interval = 0;
    int m_frameCount = 0;
    // The built-ins (type 0) and code blocks (type 1) there were at Init.
    int m_scriptCount = 0, m_funcCount = 0;
    int64_t m_frameStart = 0, m_frameTotal = 0, m_frameToFrame = 0;
    int64_t m_stepStart = 0, m_stepTotal = 0, m_lastStep = 0;
    int m_current = 0;
};
extern CProfiler g_Profiler;
