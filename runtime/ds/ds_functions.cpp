// The data-structure built-ins of stacks, queues, lists and priority queues,
// ds_set_precision and ds_exists; their registration runs sit at the bottom
// (the DS family's order: runtime/run/builtin_registry_init.cpp).
//
// "Validated" handles pass the handle check of VXGetRef (typed reference of
// the kind's tag, or a plain number, naming a live slot); after a check's
// error that returns (errors suppressed) a built-in does nothing more and
// leaves its result undefined. Returned copies have their nesting marks
// cleared (DS_CopyOut).
#include <cstdint>

#include "runtime/ds/ds_functions.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_queues.h"
#include "runtime/script/value/quiet_integer.h"
#include "runtime/script/value/vxrvalue.h"

using dsfn::Arg;
using dsfn::HandleArgs;

namespace {

// The legacy flag of a read built-in: a third argument above 0.
bool LegacyArg(int argc, RValue* args) { return argc > 2 && VXGetReal(args, 2) > 0; }

// The value of a copy built-in's result: a copy with marks cleared, or
// undefined for null.
void CopyOutOrUndefined(RValue& result, const RValue* stored) {
    // Null arrives when the getter passed in (Top, Head, GetValue, Find, FindMin and the like) has
    // no element to give.
    if (stored == nullptr) {
        FREE_RValue(&result);
        return;
    }
    DS_CopyOut(&result, stored);
}

// ---- ds_set_precision, ds_exists ------------------------------------------------

void F_DsSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args) { DS_SetPrecision(VXGetReal(args, 0)); }

// Index a ds_exists argument names, read without raising; false for none.
bool QuietIndex(const RValue* v, uint32_t tag, int* index) {
    // A reference packs its tag in the upper 32 bits of the payload and the slot index in the
    // lower 32, so tag T with index 5 is (T << 32) | 5.
    if ((v->kind & KIND_MASK) == VALUE_REF) {
        // The tag is compared before the index is used. A list reference with index 3 therefore
        // does not pass for a map just because map 3 is live.
        if (uint32_t(uint64_t(v->v64) >> 32) != tag) return false;
        *index = v->v32;
        return true;
    }
    // A plain number carries no tag, so it matches a live slot of whichever type the script asks
    // about.
    return VXTryInt32(v, index);
}

template <class T>
bool ExistsIn(const DsTable<T>& table, const RValue* v, uint32_t tag) {
    // The -1 is only a filler: the && below keeps table.Live from running unless QuietIndex has
    // stored an index.
    int index = -1;
    return QuietIndex(v, tag, &index) && table.Live(index);
}

void F_DsExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Set first, so that the early return for an undefined handle already answers false.
    VXSetBool(&result, false);
    if ((args[0].kind & KIND_MASK) == VALUE_UNDEFINED) return;
    // Converted before the lock is taken, so an error over a bad type is not raised while the
    // mutex is held. Only the handle is read quietly; the type goes through the ordinary argument
    // conversion.
    const int type = VXGetInt32(args, 1);
    // Held while the table is looked up, so the used count and the slot are read as one step with
    // respect to other holders of the lock.
    DS_AutoMutex lock;
    bool live = false;
    switch (type) {
    case DS_TYPE_MAP:
        live = ExistsIn(themaps, &args[0], DS_TAG_MAP);
        break;
    case DS_TYPE_LIST:
        live = ExistsIn(thelists, &args[0], DS_TAG_LIST);
        break;
    case DS_TYPE_STACK:
        live = ExistsIn(thestacks, &args[0], DS_TAG_STACK);
        break;
    case DS_TYPE_QUEUE:
        live = ExistsIn(thequeues, &args[0], DS_TAG_QUEUE);
        break;
    case DS_TYPE_GRID:
        live = ExistsIn(thegrids, &args[0], DS_TAG_GRID);
        break;
    case DS_TYPE_PRIORITY:
        live = ExistsIn(theprio, &args[0], DS_TAG_PRIORITY);
        break;
    // An unknown type number is no error; live stays false.
    default:
        break;
    }
    VXSetBool(&result, live);
}

// ---- stacks ------------------------------------------------------------------

CDS_Stack* StackArg(const RValue* args, int i = 0) { return Arg(args, i, DS_TAG_STACK, thestacks); }

// Must not touch self, other or args: VXKVL_ds_stack_create calls it with null for all three and a
// count of 0.
void F_DsStackCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetRef(&result, DS_TAG_STACK, thestacks.Add(new CDS_Stack()));
}

void F_DsStackDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Destroying needs the slot index and not just the pointer StackArg gives, because the table
    // entry has to go too. Passing Slots() makes the check demand a live slot, so destroying the
    // same stack twice reports an error the second time, unlike ds_list_destroy.
    const int index = VXGetRef(args, 0, int(DS_TAG_STACK), thestacks.used, thestacks.Slots());
    // Take gives up the table's hold on the object, which is then deleted here. A negative index
    // means the check has already reported its error.
    if (index >= 0) delete thestacks.Take(index);
}

void F_DsStackClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Stack* s = StackArg(args)) s->Clear();
}

void F_DsStackCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CDS_Stack* dest = StackArg(args, 0);
    // Stops before the source is checked, so a bad destination yields one error and not two when
    // errors are suppressed.
    if (dest == nullptr) return;
    if (CDS_Stack* source = StackArg(args, 1)) dest->Assign(source);
}

void F_DsStackSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Stack* s = StackArg(args)) VXSetReal(&result, s->Size());
}

void F_DsStackEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The answer is the number 1 or 0, not a bool as ds_exists gives. The empty tests of queues,
    // lists and priority queues do the same.
    if (CDS_Stack* s = StackArg(args)) VXSetReal(&result, s->Empty() ? 1 : 0);
}

void F_DsStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The built-in is registered with a variable count, so argc can be 0 and args[0] may not
    // exist. HandleArgs then supplies an undefined value for the check to reject.
    CDS_Stack* s = StackArg(HandleArgs(argc, args));
    if (s == nullptr) return;
    // args[0] is the handle, so values start at 1 and go in from left to right: pushing 10, 20, 30
    // leaves 30 on top. If the stack fills up part way, the values already pushed stay and the
    // rest are dropped after the error. With a handle alone nothing is pushed.
    for (int i = 1; i < argc; ++i)
        if (!s->Push(&args[i])) return dsfn::RaiseFull();
}

void F_DsStackPop(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The stack removes the element and fills result itself. ds_stack_top only copies the element
    // out and leaves it in place.
    if (CDS_Stack* s = StackArg(args)) s->PopInto(&result);
}

void F_DsStackTop(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Stack* s = StackArg(args)) CopyOutOrUndefined(result, s->Top());
}

void F_DsStackWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // WriteText builds the script string from the structure's text buffer and then frees that
    // buffer, so nothing is left to release here.
    if (CDS_Stack* s = StackArg(args)) dsfn::WriteText(result, s);
}

void F_DsStackRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Stack* s = StackArg(args);
    if (s == nullptr) return;
    // An undefined or unset text argument gives null and leaves the stack as it was. LegacyArg
    // looks at args[2] only when argc shows that it was passed.
    if (const char* text = dsfn::TextArg(args, 1)) s->ReadFromString(text, LegacyArg(argc, args));
}

// ---- queues ------------------------------------------------------------------

CDS_Queue* QueueArg(const RValue* args, int i = 0) { return Arg(args, i, DS_TAG_QUEUE, thequeues); }

void F_DsQueueCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetRef(&result, DS_TAG_QUEUE, thequeues.Add(new CDS_Queue()));
}

void F_DsQueueDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // As for stacks, the slot must be live, and the index is needed to empty the table entry
    // through Take.
    const int index = VXGetRef(args, 0, int(DS_TAG_QUEUE), thequeues.used, thequeues.Slots());
    if (index >= 0) delete thequeues.Take(index);
}

void F_DsQueueClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Queue* q = QueueArg(args)) q->Clear();
}

void F_DsQueueCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CDS_Queue* dest = QueueArg(args, 0);
    // The destination is settled first; a failed check here means the source argument is not
    // looked at.
    if (dest == nullptr) return;
    if (CDS_Queue* source = QueueArg(args, 1)) dest->Assign(source);
}

void F_DsQueueSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Queue* q = QueueArg(args)) VXSetReal(&result, q->Size());
}

void F_DsQueueEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Queue* q = QueueArg(args)) VXSetReal(&result, q->Empty() ? 1 : 0);
}

void F_DsQueueEnqueue(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Queue* q = QueueArg(HandleArgs(argc, args));
    if (q == nullptr) return;
    // Values join in argument order, so enqueueing 10, 20 makes 10 the first to be dequeued. Those
    // added before a full queue raises its error remain in it.
    for (int i = 1; i < argc; ++i)
        if (!q->Enqueue(&args[i])) return dsfn::RaiseFull();
}

void F_DsQueueDequeue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Removes the element while filling result, where ds_queue_head and ds_queue_tail copy theirs
    // and leave the queue unchanged.
    if (CDS_Queue* q = QueueArg(args)) q->DequeueInto(&result);
}

void F_DsQueueHead(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Queue* q = QueueArg(args)) CopyOutOrUndefined(result, q->Head());
}

void F_DsQueueTail(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Queue* q = QueueArg(args)) CopyOutOrUndefined(result, q->Tail());
}

void F_DsQueueWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Queue* q = QueueArg(args)) dsfn::WriteText(result, q);
}

void F_DsQueueRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Queue* q = QueueArg(args);
    if (q == nullptr) return;
    // A missing text leaves the queue's present contents alone.
    if (const char* text = dsfn::TextArg(args, 1)) q->ReadFromString(text, LegacyArg(argc, args));
}

// ---- lists -------------------------------------------------------------------

CDS_List* ListArg(const RValue* args, int i = 0) { return Arg(args, i, DS_TAG_LIST, thelists); }

void F_DsListCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Lists are put in their table by hand and not through Add as the other kinds are. The lock
    // must span both the search for a free index and the store, or two threads could be given the
    // same slot.
    DS_AutoMutex lock;
    const int index = FindFreeDsListIndex();
    thelists.entries[index] = new CDS_List();
    // The reference is built only once the slot is filled, so the script never receives a handle
    // to an empty slot.
    VXSetRef(&result, DS_TAG_LIST, index);
}

void F_DsListDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Checks the index against the used count only, so it may name an empty slot. A second destroy
    // of the same list is therefore silent, where a stack or queue would raise.
    const int index = dsfn::IndexArg(args, 0, DS_TAG_LIST, thelists.used);
    if (index >= 0) DS_DestroyList(index);  // an empty slot is ignored
}

void F_DsListClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Taken before the handle is looked up, so finding the list and clearing it happen under one
    // hold of the lock.
    DS_AutoMutex lock;
    if (CDS_List* l = ListArg(args)) l->Clear();
}

void F_DsListCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CDS_List* dest = ListArg(args, 0);
    if (dest == nullptr) return;
    if (CDS_List* source = ListArg(args, 1)) dest->Assign(source);
}

void F_DsListSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_List* l = ListArg(args)) VXSetReal(&result, l->Size());
}

void F_DsListEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_List* l = ListArg(args)) VXSetReal(&result, l->Empty() ? 1 : 0);
}

void F_DsListAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_List* l = ListArg(HandleArgs(argc, args));
    if (l == nullptr) return;
    // Appends in argument order: adding 4, 5 to [1] gives [1, 4, 5]. There is no rollback if the
    // list fills up between them.
    for (int i = 1; i < argc; ++i)
        if (!l->Add(&args[i])) return dsfn::RaiseFull();
}

void F_DsListInsert(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CDS_List* l = ListArg(args);
    if (l == nullptr) return;
    // A false from Insert is taken to mean the list is full, and is reported as such.
    if (!l->Insert(VXGetInt32(args, 1), &args[2])) dsfn::RaiseFull();
}

void F_DsListReplace(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CDS_List* l = ListArg(args);
    if (l == nullptr) return;
    // Kept in a local because the error message below needs the index as well.
    const int index = VXGetInt32(args, 1);
    // Here false means the index names no element. Replace does not grow the list; ds_list_set is
    // the built-in that does.
    if (!l->Replace(index, &args[2]))
        VXError("ds_list_replace :: Trying to access an out-of-bounds index [| %d]", index);
}

void F_DsListDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Nothing is reported back to the script, whether or not the index named an element.
    if (CDS_List* l = ListArg(args)) l->Delete(VXGetInt32(args, 1));
}

void F_DsListFindIndex(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Find's number is passed on as it is, including whatever it gives for a value that is not in
    // the list.
    if (CDS_List* l = ListArg(args)) VXSetReal(&result, l->Find(&args[1]));
}

void F_DsListFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // An index that names no element makes GetValue return null, which the script sees as
    // undefined and not as an error.
    if (CDS_List* l = ListArg(args)) CopyOutOrUndefined(result, l->GetValue(VXGetInt32(args, 1)));
}

// Marks are extra bits in an element's kind field, beside the value type. That is why type tests
// elsewhere apply KIND_MASK first.
void ListIsMarked(RValue& result, RValue* args, uint32_t mark) {
    CDS_List* l = ListArg(args);
    if (l == nullptr) return;
    // Without such an element result is not written at all, so the script does not get false for
    // it.
    if (const RValue* e = l->GetValue(VXGetInt32(args, 1))) VXSetBool(&result, (e->kind & mark) != 0);
}

void F_DsListIsMap(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ListIsMarked(result, args, DS_MARK_MAP);
}
void F_DsListIsList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ListIsMarked(result, args, DS_MARK_LIST);
}

// Tags an element in place as a nested list or map. Neither the element's value nor the handle it
// may hold is checked here.
void ListMark(RValue& result, RValue* args, uint32_t mark) {
    CDS_List* l = ListArg(args);
    if (l == nullptr) return;
    RValue* e = l->GetValue(VXGetInt32(args, 1));
    // Real -1 reports a missing element, unlike ListIsMarked, which leaves result alone in that
    // case.
    if (e == nullptr) return VXSetReal(&result, -1);
    // Or-ing keeps the value type and any mark already set; a plain assignment would destroy the
    // type.
    e->kind |= mark;
    // The script gets a copy without marks; the mark itself lives only in the list's own element.
    DS_CopyOut(&result, e);
}

void F_DsListMarkAsList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ListMark(result, args, DS_MARK_LIST);
}
void F_DsListMarkAsMap(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ListMark(result, args, DS_MARK_MAP);
}

void F_DsListSort(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_List* l = ListArg(args)) l->Sort(VXGetBool(args, 1));
}

void F_DsListShuffle(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_List* l = ListArg(args)) l->Shuffle();
}

void F_DsListWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_List* l = ListArg(args)) dsfn::WriteText(result, l);
}

void F_DsListRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_List* l = ListArg(args);
    if (l == nullptr) return;
    // The text is fetched before the lock is taken, and a missing one skips the read, so the list
    // keeps its contents.
    if (const char* text = dsfn::TextArg(args, 1)) {
        DS_AutoMutex lock;  // the read clears the list first
        l->ReadFromString(text, LegacyArg(argc, args));
    }
}

// The position of a set built-in; false (after the error) when it is too
// large to grow to.
bool SetPosition(RValue* args, int* position) {
    *position = VXGetInt32(args, 1);
    // Only the upper end is tested: DS_MAX_ELEMENTS - 1 is the largest position let through.
    // Negative positions also return true, and each caller must deal with them itself.
    if (*position < DS_MAX_ELEMENTS) return true;
    // g_pFunction names the built-in now running, which lets the three set built-ins share this
    // message.
    VXError("%s :: index %d is too large", GetFunctionName(g_pFunction), *position);
    return false;
}

void F_DsListSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CDS_List* l = ListArg(args);
    int position = 0;
    // The || order matters: the position is neither read nor reported on when the list itself is
    // bad.
    if (l == nullptr || !SetPosition(args, &position)) return;
    // A negative position is only a warning here; ds_list_set_post and ds_list_set_pre raise an
    // error for it.
    if (position < 0) {
        // Reads the handle again just to get its number for the message, since ListArg returned
        // the structure and not the index.
        const int index = VXGetRef(args, 0, int(DS_TAG_LIST), 0, nullptr, true);
        VXWarning("LIST %d index is negative (%d)\n", index, position);
        return;
    }
    // The null says that the replaced value is not wanted.
    l->Set(position, &args[2], nullptr);
}

// Stores the new value and returns the one it replaced: on [1, 2], setting position 1 to 9 leaves
// [1, 9] and returns 2.
void F_DsListSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CDS_List* l = ListArg(args);
    int position = 0;
    if (l == nullptr || !SetPosition(args, &position)) return;
    if (position < 0) return VXError("DS_LIST index is negative (%d)\n", position);
    RValue previous;
    // Makes the local a valid value before Set, DS_CopyOut and FREE_RValue handle it, even if Set
    // has no old value to put there.
    SetUndefined(&previous);
    l->Set(position, &args[2], &previous);
    // Copied out before the local is freed, so result holds its own value when previous is
    // released.
    DS_CopyOut(&result, &previous);
    FREE_RValue(&previous);
}

// The counterpart of ds_list_set_post that returns the new value: setting position 1 of [1, 2] to
// 9 returns 9.
void F_DsListSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CDS_List* l = ListArg(args);
    int position = 0;
    if (l == nullptr || !SetPosition(args, &position)) return;
    if (position < 0) return VXError("DS_LIST index is negative (%d)\n", position);
    l->Set(position, &args[2], nullptr);
    // Copied from the argument, so the list need not be searched again.
    DS_CopyOut(&result, &args[2]);
}

// ---- priority queues -----------------------------------------------------------

CDS_Priority* PrioArg(const RValue* args, int i = 0) { return Arg(args, i, DS_TAG_PRIORITY, theprio); }

void F_DsPriorityCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetRef(&result, DS_TAG_PRIORITY, theprio.Add(new CDS_Priority()));
}

void F_DsPriorityDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Validated against live slots, so a repeated destroy raises as it does for stacks and queues.
    const int index = VXGetRef(args, 0, int(DS_TAG_PRIORITY), theprio.used, theprio.Slots());
    if (index >= 0) delete theprio.Take(index);
}

void F_DsPriorityClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* p = PrioArg(args)) p->Clear();
}

void F_DsPriorityCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CDS_Priority* dest = PrioArg(args, 0);
    if (dest == nullptr) return;
    if (CDS_Priority* source = PrioArg(args, 1)) dest->Assign(source);
}

void F_DsPrioritySize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* p = PrioArg(args)) VXSetReal(&result, p->Size());
}

void F_DsPriorityEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* p = PrioArg(args)) VXSetReal(&result, p->Empty() ? 1 : 0);
}

// args[1] is the value and args[2] its priority, the same order as in ds_priority_change_priority.
void F_DsPriorityAdd(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* p = PrioArg(args))
        if (!p->Add(&args[1], &args[2])) dsfn::RaiseFull();
}

void F_DsPriorityChangePriority(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // No error is raised from here when the queue does not hold the value.
    if (CDS_Priority* p = PrioArg(args)) p->Change(&args[1], &args[2]);
}

void F_DsPriorityFindPriority(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Looks up by value and returns the priority stored with it, or undefined when Find gives
    // null.
    if (CDS_Priority* p = PrioArg(args)) CopyOutOrUndefined(result, p->Find(&args[1]));
}

void F_DsPriorityDeleteValue(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Removes by value, not by priority, and tells the script nothing about the outcome.
    if (CDS_Priority* p = PrioArg(args)) p->Delete(&args[1]);
}

void F_DsPriorityDeleteMin(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Takes the entry out of the queue. ds_priority_find_min reads the same end and leaves the
    // entry in place.
    if (CDS_Priority* p = PrioArg(args)) p->DeleteMin(&result);
}

void F_DsPriorityFindMin(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* p = PrioArg(args)) CopyOutOrUndefined(result, p->FindMin());
}

void F_DsPriorityDeleteMax(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The removing form for the other end; ds_priority_find_max is the one that only looks.
    if (CDS_Priority* p = PrioArg(args)) p->DeleteMax(&result);
}

void F_DsPriorityFindMax(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* p = PrioArg(args)) CopyOutOrUndefined(result, p->FindMax());
}

void F_DsPriorityWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* p = PrioArg(args)) dsfn::WriteText(result, p);
}

void F_DsPriorityRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Priority* p = PrioArg(args);
    if (p == nullptr) return;
    // The optional third argument is read as a bool here, not with LegacyArg's above-0 number test
    // as in the other read built-ins.
    if (const char* text = dsfn::TextArg(args, 1)) p->ReadFromString(text, argc > 2 && VXGetBool(args, 2));
}

}  // namespace

// ---------------------------------------------------------------------------
// Direct calls of compiled code
// ---------------------------------------------------------------------------

void VXKVL_ds_stack_create(VXRValue& result) { F_DsStackCreate(result, nullptr, nullptr, 0, nullptr); }

// Takes an array of pointers to values, where built-ins take one contiguous array. It therefore
// cannot forward to F_DsStackPush and repeats the loop.
void VXKVL_ds_stack_push(int argc, VXRValue** args) {
    // Returns silently without arguments, while the script built-in raises the handle's type
    // error.
    if (argc < 1) return;
    const RValue* handle = args[0];
    // StackArg reads element 0 only, so a pointer to the single handle value serves as its
    // argument array.
    CDS_Stack* s = StackArg(handle);
    if (s == nullptr) return;
    // Same rule as F_DsStackPush: values go in from left to right, and those pushed before a full
    // stack stay.
    for (int i = 1; i < argc; ++i)
        if (!s->Push(args[i])) return dsfn::RaiseFull();
}

// ---------------------------------------------------------------------------
// Registration (the order fixes the built-ins' index numbers)
// ---------------------------------------------------------------------------

void InitDsFunctions() {
    // The third parameter is the argument count the script must match, with -1 for a variable
    // count.
    Function_Add("ds_set_precision", F_DsSetPrecision, 1, true);
    Function_Add("ds_exists", F_DsExists, 2, true);

    Function_Add("ds_stack_create", F_DsStackCreate, 0, true);
    Function_Add("ds_stack_destroy", F_DsStackDestroy, 1, true);
    Function_Add("ds_stack_clear", F_DsStackClear, 1, true);
    Function_Add("ds_stack_copy", F_DsStackCopy, 2, true);
    Function_Add("ds_stack_size", F_DsStackSize, 1, true);
    Function_Add("ds_stack_empty", F_DsStackEmpty, 1, true);
    // The -1 lets any number of arguments through, so the handler itself must cope with none;
    // enqueue and ds_list_add are alike.
    Function_Add("ds_stack_push", F_DsStackPush, -1, true);
    Function_Add("ds_stack_pop", F_DsStackPop, 1, true);
    Function_Add("ds_stack_top", F_DsStackTop, 1, true);
    Function_Add("ds_stack_write", F_DsStackWrite, 1, true);
    // The count does not include the legacy flag; the handler detects that flag from argc. The
    // other read rows follow the same pattern.
    Function_Add("ds_stack_read", F_DsStackRead, 2, true);

    Function_Add("ds_queue_create", F_DsQueueCreate, 0, true);
    Function_Add("ds_queue_destroy", F_DsQueueDestroy, 1, true);
    Function_Add("ds_queue_clear", F_DsQueueClear, 1, true);
    Function_Add("ds_queue_copy", F_DsQueueCopy, 2, true);
    Function_Add("ds_queue_size", F_DsQueueSize, 1, true);
    Function_Add("ds_queue_empty", F_DsQueueEmpty, 1, true);
    Function_Add("ds_queue_enqueue", F_DsQueueEnqueue, -1, true);
    Function_Add("ds_queue_dequeue", F_DsQueueDequeue, 1, true);
    Function_Add("ds_queue_head", F_DsQueueHead, 1, true);
    Function_Add("ds_queue_tail", F_DsQueueTail, 1, true);
    Function_Add("ds_queue_write", F_DsQueueWrite, 1, true);
    Function_Add("ds_queue_read", F_DsQueueRead, 2, true);

    Function_Add("ds_list_create", F_DsListCreate, 0, true);
    Function_Add("ds_list_destroy", F_DsListDestroy, 1, true);
    Function_Add("ds_list_clear", F_DsListClear, 1, true);
    Function_Add("ds_list_copy", F_DsListCopy, 2, true);
    Function_Add("ds_list_size", F_DsListSize, 1, true);
    Function_Add("ds_list_empty", F_DsListEmpty, 1, true);
    Function_Add("ds_list_add", F_DsListAdd, -1, true);
    Function_Add("ds_list_insert", F_DsListInsert, 3, true);
    Function_Add("ds_list_replace", F_DsListReplace, 3, true);
    Function_Add("ds_list_delete", F_DsListDelete, 2, true);
    Function_Add("ds_list_find_index", F_DsListFindIndex, 2, true);
    Function_Add("ds_list_find_value", F_DsListFindValue, 2, true);
    Function_Add("ds_list_is_map", F_DsListIsMap, 2, true);
    Function_Add("ds_list_is_list", F_DsListIsList, 2, true);
    Function_Add("ds_list_mark_as_list", F_DsListMarkAsList, 2, true);
    Function_Add("ds_list_mark_as_map", F_DsListMarkAsMap, 2, true);
    Function_Add("ds_list_sort", F_DsListSort, 2, true);
    Function_Add("ds_list_shuffle", F_DsListShuffle, 1, true);
    Function_Add("ds_list_write", F_DsListWrite, 1, true);
    Function_Add("ds_list_read", F_DsListRead, 2, true);
    Function_Add("ds_list_set", F_DsListSet, 3, true);
    Function_Add("ds_list_set_post", F_DsListSetPost, 3, true);
    Function_Add("ds_list_set_pre", F_DsListSetPre, 3, true);
}

// Kept apart from InitDsFunctions, so other rows can be registered between the two runs without
// disturbing the numbering inside either.
void InitDsPriorityFunctions() {
    Function_Add("ds_priority_create", F_DsPriorityCreate, 0, true);
    Function_Add("ds_priority_destroy", F_DsPriorityDestroy, 1, true);
    Function_Add("ds_priority_clear", F_DsPriorityClear, 1, true);
    Function_Add("ds_priority_copy", F_DsPriorityCopy, 2, true);
    Function_Add("ds_priority_size", F_DsPrioritySize, 1, true);
    Function_Add("ds_priority_empty", F_DsPriorityEmpty, 1, true);
    Function_Add("ds_priority_add", F_DsPriorityAdd, 3, true);
    Function_Add("ds_priority_change_priority", F_DsPriorityChangePriority, 3, true);
    Function_Add("ds_priority_find_priority", F_DsPriorityFindPriority, 2, true);
    Function_Add("ds_priority_delete_value", F_DsPriorityDeleteValue, 2, true);
    Function_Add("ds_priority_delete_min", F_DsPriorityDeleteMin, 1, true);
    Function_Add("ds_priority_find_min", F_DsPriorityFindMin, 1, true);
    Function_Add("ds_priority_delete_max", F_DsPriorityDeleteMax, 1, true);
    Function_Add("ds_priority_find_max", F_DsPriorityFindMax, 1, true);
    Function_Add("ds_priority_write", F_DsPriorityWrite, 1, true);
    Function_Add("ds_priority_read", F_DsPriorityRead, 2, true);
}

// The plain-index counterpart of ds_exists. No reference tag is checked, so the caller must
// already know which kind the index belongs to; index 3 may be live in several tables at once.
bool DS_Exists(int index, int kind) {
    // The answer holds for the moment of the lookup; once the lock is released another thread may
    // destroy the structure.
    DS_AutoMutex lock;
    switch (kind) {
    case DS_TYPE_MAP:
        return themaps.Live(index);
    case DS_TYPE_LIST:
        return thelists.Live(index);
    case DS_TYPE_STACK:
        return thestacks.Live(index);
    case DS_TYPE_QUEUE:
        return thequeues.Live(index);
    case DS_TYPE_GRID:
        return thegrids.Live(index);
    case DS_TYPE_PRIORITY:
        return theprio.Live(index);
    default:
        return false;
    }
}
