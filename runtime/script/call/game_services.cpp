/*
 * Forwards script lookups to the hooks in g_GameServices and answers null or 0 while a hook is
 * unset, so callers need no check of their own.
 */
#include "runtime/script/call/game_services.h"

#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"

SVXGameServices g_GameServices;
KV_SEAM(g_GameServices, scriptData, scriptCount, scriptFindCallVXC, instanceFlags, instanceObjectName,
        forEachActiveInstance, withBegin, withNext, withEnd, variableGetDirect, variableSetDirect, globalSetVar);

CScript* Script_Data(int index) { return g_GameServices.scriptData ? g_GameServices.scriptData(index) : nullptr; }

int Script_Count() { return g_GameServices.scriptCount ? g_GameServices.scriptCount() : 0; }

CScript* Script_FindCallVXC(PFUNC_KVL_SCRIPT fn) {
    return g_GameServices.scriptFindCallVXC ? g_GameServices.scriptFindCallVXC(fn) : nullptr;
}

SWithIterator::~SWithIterator() {
    // m_pCurrent points into the same list, so both pointers are cleared together.
    if (m_pBase) KV_FREE(m_pBase);
    m_pBase = m_pCurrent = nullptr;
}
