#pragma once
// Liveness of typed references (the values handle_parse, is_handle and JSON
// read back).
//
//  H1. ValidateHandle never raises: it answers whether an index is
//      acceptable for a reference tag. Counts have no lower bound, so a
//      negative index passes every count test.

// Whether `index` is acceptable for a typed reference of `tag` (H1).
bool ValidateHandle(int tag, int index);

// What ValidateHandle asks of the layers above that own the referenced
// things; start-up installs them (InstallRuntimeServices). A null hook means
// the service has nothing (no asset, no structure, no instance issued, a
// count of 0): the hooks of later subjects stay null. Asset names come
// from the conversions' resourceName hook (conversion.h).
struct SVXHandleServices {
    // Index of the asset of any kind named `name` (ResourceGetTypeIndex), or -1.
    int (*resourceTypeIndex)(const char* name) = nullptr;
    // ds_exists for a structure kind (1 map, 2 list, 3 stack, 4 queue,
    // 5 grid, 6 priority).
    bool (*dsExists)(int index, int kind) = nullptr;
    // Highest instance id issued so far (below 100000 when none).
    int (*highestInstanceId)() = nullptr;
    int (*bufferCount)() = nullptr;  // capacity of the buffer table
    int (*debugRefCapacity)() = nullptr;
    int (*particleSystemCount)() = nullptr;
    int (*particleTypeCount)() = nullptr;
    int (*vertexBufferCount)() = nullptr;
    int (*vertexFormatCount)() = nullptr;
    int (*surfaceIdCount)() = nullptr;
    bool (*timeSourceExists)(int index) = nullptr;
};
extern SVXHandleServices g_HandleServices;
