#include "runtime/script/call/game_services.h"

#include "runtime/core/memory_manager.h"

SVXGameServices g_GameServices;

CScript* Script_Data(int index) { return g_GameServices.scriptData ? g_GameServices.scriptData(index) : nullptr; }

int Script_Count() { return g_GameServices.scriptCount ? g_GameServices.scriptCount() : 0; }

CScript* Script_FindCallVXC(PFUNC_KVL_SCRIPT fn) {
    return g_GameServices.scriptFindCallVXC ? g_GameServices.scriptFindCallVXC(fn) : nullptr;
}

SWithIterator::~SWithIterator() {
    if (m_pBase) KV_FREE(m_pBase);
    m_pBase = m_pCurrent = nullptr;
}
