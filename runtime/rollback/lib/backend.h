#pragma once
// The interface every back end implements, with the answers of an operation
// a back end does not have: RESULT_UNSUPPORTED for the settings, RESULT_OK
// for disconnecting and statistics, -1 for the confirmed frame.
#include "runtime/rollback/lib/session_types.h"

class Backend {
public:
    virtual ~Backend() = default;
    virtual int DoPoll() = 0;
    virtual int AddPlayer(Player& player, int& handle) = 0;
    virtual int AddLocalInput(int handle, void* values, int size) = 0;
    virtual int SyncInput(void* values, int size, int& disconnect_flags) = 0;
    virtual int IncrementFrame() = 0;
    virtual int DisconnectPlayer(int) { return RESULT_OK; }
    virtual int GetNetworkStats(NetworkStats&, int) { return RESULT_OK; }
    virtual int SetFrameDelay(int) { return RESULT_UNSUPPORTED; }
    virtual int SetDisconnectTimeout(int) { return RESULT_UNSUPPORTED; }
    virtual int SetDisconnectNotifyStart(int) { return RESULT_UNSUPPORTED; }
    virtual int SetReportChecksum(bool) { return RESULT_UNSUPPORTED; }
    virtual int UseRandomInput(bool) { return RESULT_UNSUPPORTED; }
    virtual int SyncOnFrame(bool) { return RESULT_UNSUPPORTED; }
    virtual int StartGame() { return RESULT_UNSUPPORTED; }
    virtual int SendChatMsg(const char*, int) { return RESULT_UNSUPPORTED; }
    virtual int SetPlayerPrefs(char*, unsigned) { return RESULT_UNSUPPORTED; }
    virtual int SetPlayerPrefs(char*, unsigned, unsigned) { return RESULT_UNSUPPORTED; }
    virtual int SetPlayerToken(const char*) { return RESULT_UNSUPPORTED; }
    virtual int SetExtraNetworkLatency(int) { return RESULT_UNSUPPORTED; }
    virtual int GetLastConfirmedFrame() { return -1; }
    virtual void UpdateStats(Stats&) {}
};
