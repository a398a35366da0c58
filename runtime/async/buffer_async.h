#pragma once
// Asynchronous buffer saves and loads, single or bundled into a named group,
// carried by a record on the asynchronous request list (async_request.h) and
// reported as asynchronous event 72 with "id", "status" (1, or 0 once any
// file failed) and "error" (0).
//
// Rules:
//  AB1. The file work is not threaded: it runs on the main thread, in full,
//       the first time the list is visited after the request was made.
//  AB2. A save copies the bytes when it is asked for; later changes to the
//       buffer are not saved. A load holds its buffer (asynchronous use
//       count) from the call until its result is built, so buffer_delete
//       refuses it meanwhile.
//  AB3. Without a group a save writes into the folder "default" of the save
//       area; a load looks under "default" first, then for the bare name. A
//       group uses a folder named after the group. All names go through the
//       file layer's sandbox.
//  AB4. The pending lists and the open group are main-thread state.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "runtime/async/async_request.h"
#include "runtime/script/value/value.h"

// One file of a request.
struct SAsyncBuffer {
    SAsyncBuffer* next = nullptr;
    int32_t bufferIndex = -1;
    char* fileName = nullptr;       // owned copy of the script's name
    unsigned char* data = nullptr;  // save: owned copy of the bytes; load: none
    int32_t size = 0;               // save: bytes copied; load: bytes to take, -1 all
    int32_t offset = 0;             // save: where the copy started; load: where the bytes go
    int64_t userValue = 0;          // for callers with their own result callback
    bool skip = false;              // a load entry passed over
};

// The record of one save or load (or group): no URL, no data block; its
// update callback is Process and its process callback builds the result
// (AsyncSaveLoadCreateUpdateMap unless the caller gave another; that
// callback receives the caller's user data).
class ASYNC_SAVE_LOAD_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    // Links the record (async_request.h R1); the entries become the record's.
    ASYNC_SAVE_LOAD_REQ_CONTEXT(SAsyncBuffer* entries, const char* groupName, bool save, bool group,
                                PFUNC_async callback, void* userData);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;
    // The update callback: does the file work once (AB1) and completes the record.
    static void Process(HTTP_REQ_CONTEXT* record);

    SAsyncBuffer* m_pEntries = nullptr;  // owned
    char* m_pGroupName = nullptr;        // owned; "default" when none was given
    int m_direction = 0;                 // 1 save, 0 load
    int32_t m_status = 1;                // 0 once any file failed
    int32_t m_error = 0;
    bool m_group = false;         // made by buffer_async_group_end
    bool m_unnamed = false;       // group name null or empty
    void* m_pUserData = nullptr;  // handed to the callback and the file layer

private:
    void DoFileWork();
};

// Request id, or -1. Groupable requests wait for the group's end while a
// group is open (then -1). Errors are script errors.
int BufferSaveAsync(int buffer, const char* name, int offset, int size, PFUNC_async callback, int64_t userValue,
                    void* userData, bool groupable, const char* groupName);
int BufferLoadAsync(int buffer, const char* name, int offset, int size, PFUNC_async callback, int64_t userValue,
                    void* userData, bool groupable, const char* groupName);
// Makes the request of an entry list (taken over: freed when refused).
int KickAsyncBuffer(bool save, SAsyncBuffer* entries, const char* groupName, bool group, PFUNC_async callback,
                    void* userData, bool clearLists);
bool IsInBufferGroupOperation();
// The default result: lowers the use counts of a load's buffers, makes the
// map {"id", "status", "error"} and returns 72.
int AsyncSaveLoadCreateUpdateMap(HTTP_REQ_CONTEXT* record, void* userData, int* mapIndex);
// A new result map of (key, number) pairs (async_map.h); its index.
int AsyncResultMap(std::initializer_list<std::pair<const char*, double>> fields);
// Lowers a buffer's asynchronous use count, with the console lines for a bad
// index, a free slot or a count below zero.
void AsyncBufferRelease(int bufferIndex);
// Drops the pending lists and closes the group (game end, tests).
void BufferAsync_Reset();

// ---- group options (buffer_async_group_option) ---------------------------------
// Only "temprloc" has an effect here; the others are kept for the platforms
// that read them. Texts are owned (KV_ALLOC).
extern char* g_SaveSubTitle;
extern char* g_PS4_TitleId;
extern char* g_PS4_Fingerprint;
extern char* g_PS5_TitleId;
extern char* g_PS5_Fingerprint;
extern char* g_SaveSlotTitle;
extern bool g_ShowSaveDialogs;          // true
extern int g_PadSaveIndex;              // -1
extern int g_SaveSlotSize;              // -1
extern int g_PSNOutofspaceMessage;      // 0
extern int g_AccountId;                 // -1; reset by every group end
extern int g_PS_Create_Backup;          // 0
extern bool g_PS5NoSpaceDialog;         // true
extern bool g_PS5RetrySaveWhenNoSpace;  // true

// ---- built-ins (registered among the buffer built-ins) --------------------------
// The asynchronous buffer built-ins, a run of the Buffers family between
// buffer_load_partial and buffer_copy: buffer_save_async, buffer_load_async,
// buffer_async_group_begin, buffer_async_group_end, buffer_async_group_option.
void InitBufferAsyncFunctions();
void F_BUFFER_Save_Async(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Load_Async(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_Begin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_End(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_Option(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
