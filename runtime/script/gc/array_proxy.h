#pragma once
// The collector proxy of a script array (object kind 5): the object through
// which the collector sees an array. The array record and its items live as
// long as the proxy (A3 of array.h); deleting the proxy frees them.
#include "runtime/script/object/object.h"
#include "runtime/script/value/array.h"

class GCArrayThing : public VXObjectBase {
public:
    // Takes a slot like every new object; `array` points back here.
    explicit GCArrayThing(RefDynamicArrayOfRValue* array);
    // Releases every element, frees the items and the array record.
    ~GCArrayThing() override;
    // Free thread: string and array elements go on the batch's decrement
    // list (their counts belong to the main thread), the rest is released;
    // the proxy itself is deleted at the batch's next start. Without a batch
    // everything is released and the proxy deleted at once.
    void ThreadFree(bool keepMap, GCContext* batch) override;
    // Base marking, then every element is queued.
    bool Mark4GC(uint32_t* bits, int count) override;
    void MarkOnlyChildren4GC(uint32_t* bits, int count) override;

    RefDynamicArrayOfRValue* m_pArray;
};

// Array accessors for other subsystems (main thread). The count functions
// change the copy-on-write count only while copy-on-write is on and return
// the count; Array_SetOwner gives an unowned array the current owner (A1).
int Array_GetRef(RefDynamicArrayOfRValue* array);
int Array_IncRef(RefDynamicArrayOfRValue* array);
int Array_DecRef(RefDynamicArrayOfRValue* array);
void Array_SetOwner(RefDynamicArrayOfRValue* array);
int64_t Array_GetOwner(RefDynamicArrayOfRValue* array);
int Array_GetLength(RefDynamicArrayOfRValue* array);
// Address of element i, unchecked.
RValue* Array_GetEntry(RefDynamicArrayOfRValue* array, int i);
