// Asynchronous buffer saves and loads and their groups (rules in
// buffer_async.h), with the five built-ins at the bottom.
#include "runtime/async/buffer_async.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/async/async_map.h"
#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"

char* g_SaveSubTitle = nullptr;
char* g_PS4_TitleId = nullptr;
char* g_PS4_Fingerprint = nullptr;
char* g_PS5_TitleId = nullptr;
char* g_PS5_Fingerprint = nullptr;
char* g_SaveSlotTitle = nullptr;
bool g_ShowSaveDialogs = true;
int g_PadSaveIndex = -1;
int g_SaveSlotSize = -1;
int g_PSNOutofspaceMessage = 0;
int g_AccountId = -1;
int g_PS_Create_Backup = 0;
bool g_PS5NoSpaceDialog = true;
bool g_PS5RetrySaveWhenNoSpace = true;

namespace {

// Pending entries of the open group (newest first) and the group's name (AB4).
SAsyncBuffer* g_pAsyncSaveBuffers = nullptr;
// Save and load entries are never pending together, because RequestBuffer refuses a groupable
// request while the opposite list is filled. F_BUFFER_Async_Group_End relies on this when it picks
// one list to send.
SAsyncBuffer* g_pAsyncLoadBuffers = nullptr;
SAsyncBuffer* g_pAsyncDeleteBuffers = nullptr;
// Non-null is the flag for an open group, so a group begun with an empty name still counts as
// open.
char* g_pAsyncGroup = nullptr;

// Frees the whole chain but cannot reset the caller's head pointer, so the caller must drop or
// overwrite it afterwards. Load entries and empty saves arrive here with null data.
void FreeEntries(SAsyncBuffer* e) {
    while (e != nullptr) {
        SAsyncBuffer* next = e->next;
        KV_FREE(e->fileName);
        KV_FREE(e->data);
        delete e;
        e = next;
    }
}

// The checks every save and load makes first: a groupable request must not
// join a group holding the other direction (or deletes), and the buffer must
// exist. Null after the script error.
IBuffer* RequestBuffer(int buffer, bool groupable, const SAsyncBuffer* otherDirection) {
    // Outside a group the lists are empty between calls, since a groupable request is then kicked
    // and cleared at once; the test can therefore only fail inside a group. Requests that are not
    // groupable skip it because they do not enter the lists.
    if (groupable && (g_pAsyncDeleteBuffers != nullptr || otherDirection != nullptr)) {
        VXError("mixing async save and loads in the same group");
        return nullptr;
    }
    IBuffer* b = GetIBuffer(buffer);
    if (b == nullptr) VXError("Illegal Buffer Index %d", buffer);
    return b;
}

// The name must not be null, which the request functions ensure by storing "" for a missing one.
// An empty name is not absolute.
bool IsAbsoluteName(const char* name) { return name[0] == '/' || name[0] == '\\'; }

// Reads a file for a load: the save area, else the bundle. `found` tells
// whether either had it (a read can still fail).
char* ReadForLoad(const std::string& name, size_t* length, bool* found) {
    *found = true;
    // The save area is asked first, so a saved file hides a bundled one of the same name. The
    // block returned belongs to the caller, who frees it with KV_FREE.
    if (LoadSave::SaveFileExists(name.c_str())) return LoadSave::ReadSaveFile(name.c_str(), length);
    if (LoadSave::BundleFileExists(name.c_str())) return LoadSave::ReadBundleFile(name.c_str(), length);
    *found = false;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The request
// ---------------------------------------------------------------------------

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(SAsyncBuffer* entries, const char* groupName, bool save,
                                                         bool group, PFUNC_async callback, void* userData)
    : HTTP_REQ_CONTEXT(nullptr, 0, callback ? callback : AsyncSaveLoadCreateUpdateMap, nullptr, userData),
      m_pEntries(entries),
      m_pGroupName(vx_strdup(groupName ? groupName : "default")),
      m_direction(save ? 1 : 0),
      m_group(group),
      m_unnamed(groupName == nullptr || groupName[0] == 0),
      m_pUserData(userData) {
    m_pUpdate = Process;
}

// The entries have to outlive DoFileWork, because AsyncSaveLoadCreateUpdateMap still walks them to
// release the buffers of a load. Freeing them any earlier would leave those use counts raised.
ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
    FreeEntries(m_pEntries);
    KV_FREE(m_pGroupName);
}

void ASYNC_SAVE_LOAD_REQ_CONTEXT::Process(HTTP_REQ_CONTEXT* record) {
    ASYNC_SAVE_LOAD_REQ_CONTEXT* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    // Makes a repeated visit harmless. A second pass would write the files again, or copy loaded
    // bytes over changes made to the buffer since.
    if (r->m_state == HTTP_STATE_COMPLETE) return;
    r->DoFileWork();
    // Set last, so m_status already holds the final outcome once the record reads as complete.
    r->m_state = HTTP_STATE_COMPLETE;
}

// A failing entry sets m_status to 0 but does not end the loop: with one bad file out of three,
// the other two are still written or loaded. Entries are handled newest first, because requests
// are pushed at the head of their list.
void ASYNC_SAVE_LOAD_REQ_CONTEXT::DoFileWork() {
    if (m_direction == 1) {
        char base[1024];
        // With group "slot1", file "a.dat" goes to base + "/a.dat". With an empty group name
        // m_unnamed is set and the path is plain "a.dat".
        LoadSave::_GetSaveFileName(base, sizeof base, m_pGroupName);
        for (SAsyncBuffer* e = m_pEntries; e != nullptr; e = e->next) {
            // An absolute name is a place of its own (a whitelisted file, or
            // one already inside the save area), not a name inside the group.
            std::string path = (base[0] == 0 || m_unnamed || IsAbsoluteName(e->fileName))
                                   ? std::string(e->fileName)
                                   : std::string(base) + "/" + e->fileName;
            if (!LoadSave::WriteFile(path.c_str(), e->data, size_t(e->size), this, m_pUserData)) m_status = 0;
        }
    } else {
        const std::string base = m_pGroupName ? m_pGroupName : "";
        for (SAsyncBuffer* e = m_pEntries; e != nullptr; e = e->next) {
            // A skipped entry leaves m_status alone. Its buffer is still released with the others,
            // since the result callback does not look at this flag.
            if (e->skip) continue;
            // Absolute names have no special case in a load: "/x.bin" in group "g" is tried as
            // "g//x.bin" first, and reaches its own name through the fallback below.
            const std::string path = (!base.empty() && !m_unnamed) ? base + "/" + e->fileName : e->fileName;
            size_t length = 0;
            bool found = false;
            char* data = ReadForLoad(path, &length, &found);
            // The bare name is tried only when the first path does not exist. A file that exists
            // but cannot be read keeps found true and fails the entry, instead of quietly loading
            // a different file. In an unnamed group both names are equal, so the second lookup is
            // left out.
            if (!found && path != e->fileName) data = ReadForLoad(e->fileName, &length, &found);
            // The length is checked here, before it is narrowed to int for the copy.
            if (data == nullptr || length > size_t(BUFFER_MAX_SIZE)) {
                m_status = 0;
                KV_FREE(data);
                continue;
            }
            // The entry holds an index and not a pointer, so the buffer is looked up afresh when
            // the bytes are ready.
            if (IBuffer* buffer = GetIBuffer(e->bufferIndex)) {
                IBuffer::CopyMemoryToBuffer(buffer, reinterpret_cast<const unsigned char*>(data), int(length), 0,
                                            e->size, e->offset, buffer->m_type == eBuffer_Format_Grow, false, false);
            }
            KV_FREE(data);
        }
    }
}

// ---------------------------------------------------------------------------
// Making requests
// ---------------------------------------------------------------------------

void AsyncBufferRelease(int bufferIndex) {
    if (bufferIndex < 0 || bufferIndex >= g_BufferCount) {
        dbg_csol->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", bufferIndex);
        return;
    }
    IBuffer* buffer = GetIBuffer(bufferIndex);
    if (buffer == nullptr) {
        dbg_csol->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", bufferIndex);
        return;
    }
    // The count is put back to zero because a negative one would swallow the next load's hold:
    // from -1, the increment in BufferLoadAsync gives 0 and the buffer would look unused.
    if (--buffer->m_asyncUseCount < 0) {
        dbg_csol->Output("Decrementing buffer ref count to less than zero\n");
        buffer->m_asyncUseCount = 0;
    }
}

int AsyncResultMap(std::initializer_list<std::pair<const char*, double>> fields) {
    int map = AsyncMap_Create();
    for (const auto& [key, value] : fields) AsyncMap_AddReal(map, key, value);
    return map;
}

// A caller's own callback runs instead of this one, so for a load it has to release the entries'
// buffers itself. Counting is per entry: two loads into one buffer raised its count twice, and it
// is lowered twice here.
int AsyncSaveLoadCreateUpdateMap(HTTP_REQ_CONTEXT* record, void*, int* mapIndex) {
    ASYNC_SAVE_LOAD_REQ_CONTEXT* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    if (r->m_direction == 0)
        for (SAsyncBuffer* e = r->m_pEntries; e != nullptr; e = e->next) AsyncBufferRelease(e->bufferIndex);
    *mapIndex = AsyncResultMap({{"id", r->m_id}, {"status", r->m_status}, {"error", r->m_error}});
    return ASYNC_EVENT_SAVE_LOAD;
}

bool IsInBufferGroupOperation() { return g_pAsyncGroup != nullptr; }

// Single requests and the group end both come through here. The pending lists are detached before
// anything can be refused, so a refused group leaves no list pointing at freed entries. Requests
// that are not groupable pass clearLists false, which keeps the pending entries of an open group
// intact.
int KickAsyncBuffer(bool save, SAsyncBuffer* entries, const char* groupName, bool group, PFUNC_async callback,
                    void* userData, bool clearLists) {
    if (clearLists) {
        // The given list now belongs to the request; anything else pending goes.
        for (SAsyncBuffer** list : {&g_pAsyncSaveBuffers, &g_pAsyncLoadBuffers, &g_pAsyncDeleteBuffers}) {
            // The entries passed in are normally the head of one of these lists; freeing that one
            // would destroy the request's own files.
            if (*list != entries) FreeEntries(*list);
            *list = nullptr;
        }
    }
    if (!save) {
        int count = 0;
        for (SAsyncBuffer* e = entries; e != nullptr; e = e->next) ++count;
        int inBundle = 0;
        // A single file may come from either place, so only two or more are checked. The search
        // stops at the first hit, which makes inBundle 0 or 1 and not a count. Names are tested as
        // the script gave them, without the group's folder.
        if (count >= 2) {
            for (SAsyncBuffer* e = entries; e != nullptr; e = e->next) {
                dbg_csol->Output("LOAD: checking file %s\n", e->fileName);
                if (LoadSave::BundleFileExists(e->fileName)) {
                    inBundle = 1;
                    break;
                }
            }
        }
        dbg_csol->Output("LOAD: numFiles %d, numBundleFiles %d\n", count, inBundle);
        if (count >= 2 && inBundle) {
            // The refused entries give their buffers back before the error.
            for (SAsyncBuffer* e = entries; e != nullptr; e = e->next) AsyncBufferRelease(e->bufferIndex);
            FreeEntries(entries);
            VXError("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    // Held so that no delivery sees the record before it is complete.
    HTTP_AutoMutex hold;
    // The constructor links the record into the request list, so the pointer is not kept here and
    // must not be deleted here.
    ASYNC_SAVE_LOAD_REQ_CONTEXT* request =
        new ASYNC_SAVE_LOAD_REQ_CONTEXT(entries, groupName, save, group, callback, userData);
    return request->m_id;
}

int BufferSaveAsync(int buffer, const char* name, int offset, int size, PFUNC_async callback, int64_t userValue,
                    void* userData, bool groupable, const char* groupName) {
    IBuffer* b = RequestBuffer(buffer, groupable, g_pAsyncLoadBuffers);
    if (b == nullptr) return -1;
    const int64_t used = b->m_usedSize;
    // Clamps the range to the used bytes, in 64 bits so that from + size cannot overflow. With 100
    // bytes used, offset 80 and size 50 give from 80 and count 20; offset 150 gives from 100 and
    // count 0. A negative size takes everything from the offset on.
    const int64_t from = std::min<int64_t>(std::max(offset, 0), used);
    const int64_t count = (size < 0 || from + size > used) ? used - from : size;
    SAsyncBuffer* e = new SAsyncBuffer();
    e->bufferIndex = buffer;
    e->fileName = vx_strdup(name ? name : "");
    e->offset = int32_t(from);
    e->size = int32_t(count);
    e->userValue = userValue;
    // With nothing to copy, data stays null and the entry still goes out with size 0.
    if (count > 0) {
        e->data = static_cast<unsigned char*>(KV_ALLOC_NOCLEAR(size_t(count)));
        std::memcpy(e->data, b->m_pData + from, size_t(count));
    }
    const char* group = groupName ? groupName : "default";
    if (!groupable) return KickAsyncBuffer(true, e, group, false, callback, userData, false);
    e->next = g_pAsyncSaveBuffers;
    g_pAsyncSaveBuffers = e;
    // Here -1 means queued, not failed; the id comes from the group's end. The callback, userData
    // and groupName of this call are not kept, as the group end sends its own.
    if (g_pAsyncGroup != nullptr) return -1;
    return KickAsyncBuffer(true, g_pAsyncSaveBuffers, group, false, callback, userData, true);
}

int BufferLoadAsync(int buffer, const char* name, int offset, int size, PFUNC_async callback, int64_t userValue,
                    void* userData, bool groupable, const char* groupName) {
    IBuffer* b = RequestBuffer(buffer, groupable, g_pAsyncSaveBuffers);
    if (b == nullptr) return -1;
    // Raised only after the buffer is known to exist, and before KickAsyncBuffer, whose refusal
    // path lowers it again.
    ++b->m_asyncUseCount;  // AB2
    SAsyncBuffer* e = new SAsyncBuffer();
    e->bufferIndex = buffer;
    e->fileName = vx_strdup(name ? name : "");
    // Size and offset are stored unclamped, unlike in a save, because the file's length is not
    // known until DoFileWork reads it.
    e->size = size;
    e->offset = offset;
    e->userValue = userValue;
    const char* group = groupName ? groupName : "default";
    if (!groupable) return KickAsyncBuffer(false, e, group, false, callback, userData, false);
    e->next = g_pAsyncLoadBuffers;
    g_pAsyncLoadBuffers = e;
    if (g_pAsyncGroup != nullptr) return -1;
    return KickAsyncBuffer(false, g_pAsyncLoadBuffers, group, false, callback, userData, true);
}

void BufferAsync_Reset() {
    for (SAsyncBuffer** list : {&g_pAsyncSaveBuffers, &g_pAsyncLoadBuffers, &g_pAsyncDeleteBuffers}) {
        FreeEntries(*list);
        *list = nullptr;
    }
    KV_FREE(g_pAsyncGroup);
    g_pAsyncGroup = nullptr;
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------

void F_BUFFER_Save_Async(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    // (buffer, file name, offset, size); the name is read first.
    const char* name = VXGetString(args, 1);
    int buffer = VXGetRef(args, 0, int(BUFFER_REF_TAG), 0, nullptr, true);
    int offset = VXGetInt32(args, 2);
    int size = VXGetInt32(args, 3);
    // The null callback selects AsyncSaveLoadCreateUpdateMap, and the null group name becomes
    // "default".
    VXSetReal(&result, BufferSaveAsync(buffer, name, offset, size, nullptr, 0, nullptr, true, nullptr));
}

void F_BUFFER_Load_Async(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    // (buffer, file name, offset, size); the name is read first.
    const char* name = VXGetString(args, 1);
    int buffer = VXGetRef(args, 0, int(BUFFER_REF_TAG), 0, nullptr, true);
    int offset = VXGetInt32(args, 2);
    int size = VXGetInt32(args, 3);
    VXSetReal(&result, BufferLoadAsync(buffer, name, offset, size, nullptr, 0, nullptr, true, nullptr));
}

void F_BUFFER_Async_Group_Begin(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (g_pAsyncGroup != nullptr) {
        VXError("only one buffer group at a time");
        return;
    }
    const char* name = VXGetString(args, 0);
    if (name == nullptr) name = "";
    // The name becomes one folder in paths such as "slot1/a.dat", so a slash would add a level. An
    // empty name passes and makes an unnamed group, whose files get no folder.
    if (std::strpbrk(name, " \t\r\n\\/") != nullptr) {
        VXError("Group name should not contain whitespace or slash characters.");
        return;
    }
    g_pAsyncGroup = vx_strdup(name);
}

void F_BUFFER_Async_Group_End(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, -1);
    if (g_pAsyncGroup == nullptr) {
        VXError("no matching buffer_group_begin");
        return;
    }
    bool save;
    SAsyncBuffer* list;
    if (g_pAsyncLoadBuffers != nullptr) {
        save = false;
        list = g_pAsyncLoadBuffers;
    } else if (g_pAsyncSaveBuffers != nullptr) {
        save = true;
        list = g_pAsyncSaveBuffers;
    } else if (g_pAsyncDeleteBuffers != nullptr) {
        save = false;
        list = g_pAsyncDeleteBuffers;
    } else {
        VXError("no content in group to save");
        return;
    }
    // The group closes whatever the request makes of it, so a refused group
    // does not keep the next one from opening.
    std::string group = g_pAsyncGroup;
    // KickAsyncBuffer still needs the name after this free, hence the local copy.
    KV_FREE(g_pAsyncGroup);
    g_pAsyncGroup = nullptr;
    g_AccountId = -1;
    VXSetReal(&result, KickAsyncBuffer(save, list, group.c_str(), true, nullptr, nullptr, true));
}

namespace {

// Replaces an owned option text; with clearWhenEmpty an empty text clears it.
void SetOptionText(char*& slot, const char* value, bool clearWhenEmpty) {
    // For an empty text, "subtitle" ends up holding an empty string while "ps4_titleid" ends up
    // null.
    KV_FREE(slot);
    slot = (value == nullptr || (clearWhenEmpty && value[0] == 0)) ? nullptr : vx_strdup(value);
}

}  // namespace

// The result is 1 only for the text options and "showdialog". The others store their value and
// still return 0, as an unknown option does, so 0 does not tell a script that the option was
// ignored.
void F_BUFFER_Async_Group_Option(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, 0);
    const char* option = VXGetString(args, 0);
    if (option == nullptr) return;
    struct TextOption {
        const char* name;
        char** slot;
        bool clearWhenEmpty;
    };
    static const TextOption texts[] = {
        {"subtitle", &g_SaveSubTitle, false},          {"ps4_titleid", &g_PS4_TitleId, true},
        {"ps4_fingerprint", &g_PS4_Fingerprint, true}, {"ps5_titleid", &g_PS5_TitleId, true},
        {"ps5_fingerprint", &g_PS5_Fingerprint, true}, {"slottitle", &g_SaveSlotTitle, false},
    };
    for (const TextOption& t : texts) {
        if (std::strcmp(option, t.name) == 0) {
            SetOptionText(*t.slot, VXGetString(args, 1), t.clearWhenEmpty);
            VXSetReal(&result, 1);
            return;
        }
    }
    struct IntOption {
        const char* name;
        int* slot;
    };
    static const IntOption ints[] = {
        {"savepadindex", &g_PadSaveIndex},
        {"saveslotsize", &g_SaveSlotSize},
        {"vita_outofspace_msg", &g_PSNOutofspaceMessage},
        {"accountindex", &g_AccountId},
        {"ps_create_backup", &g_PS_Create_Backup},
    };
    for (const IntOption& t : ints) {
        if (std::strcmp(option, t.name) == 0) {
            *t.slot = VXGetInt32(args, 1);
            return;
        }
    }
    if (std::strcmp(option, "showdialog") == 0) {
        g_ShowSaveDialogs = VXGetBool(args, 1);
        VXSetReal(&result, 1);
    } else if (std::strcmp(option, "temprloc") == 0) {
        // Goes with absolute file names, which a save hands to the file layer without the group's
        // folder.
        AddToWhiteList(&g_pSaveWhitelist, VXGetString(args, 1), true);
    } else if (std::strcmp(option, "ps5_nospace_dialog") == 0) {
        g_PS5NoSpaceDialog = VXGetInt32(args, 1) != 0;
    } else if (std::strcmp(option, "ps5_retrysavewhennospace") == 0) {
        g_PS5RetrySaveWhenNoSpace = VXGetInt32(args, 1) != 0;
    } else {
        dbg_csol->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    }
}

// The counts match the arguments each built-in reads: 4 covers args[0] to args[3].
void InitBufferAsyncFunctions() {
    Function_Add("buffer_save_async", F_BUFFER_Save_Async, 4, false);
    Function_Add("buffer_load_async", F_BUFFER_Load_Async, 4, false);
    Function_Add("buffer_async_group_begin", F_BUFFER_Async_Group_Begin, 1, false);
    Function_Add("buffer_async_group_end", F_BUFFER_Async_Group_End, 0, false);
    Function_Add("buffer_async_group_option", F_BUFFER_Async_Group_Option, 2, false);
}
