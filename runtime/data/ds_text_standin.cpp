// STAND-IN until the text form of the data structures is written: every
// writer hands out an empty text and every reader refuses the text. The
// text-form code replaces this file (same member functions).
#include "runtime/core/memory_manager.h"
#include "runtime/data/ds_list.h"
#include "runtime/data/ds_map.h"
#include "runtime/data/ds_queues.h"

namespace {

const char* EmptyText() { return static_cast<const char*>(KV_ALLOC(1)); }

}  // namespace

void CDS_List::WriteToString(const char*& out) { out = EmptyText(); }
bool CDS_List::ReadFromString(const char*, bool) { return false; }
void CDS_Map::WriteToString(const char*& out) { out = EmptyText(); }
bool CDS_Map::ReadFromString(const char*, bool) { return false; }
void CDS_Stack::WriteToString(const char*& out) { out = EmptyText(); }
bool CDS_Stack::ReadFromString(const char*, bool) { return false; }
void CDS_Queue::WriteToString(const char*& out) { out = EmptyText(); }
bool CDS_Queue::ReadFromString(const char*, bool) { return false; }
void CDS_Priority::WriteToString(const char*& out) { out = EmptyText(); }
bool CDS_Priority::ReadFromString(const char*, bool) { return false; }
