/*
 * Turns a texture handle into its page entry, the entry into eight numbers for drawing, and a list
 * of doubles into a script array.
 */
#include "runtime/draw/sprite/asset_uvs.h"

#include "runtime/gfx/texture_table.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"

const VXTPageEntry* AssetHandlePageEntry(intptr_t handle) {
    // A handle is either a small number or an entry's address: with tex_numb at 10, -1 to 10 give
    // null and 11 is taken as an address.
    if (handle >= -1 && handle <= intptr_t(tex_numb)) return nullptr;
    return reinterpret_cast<const VXTPageEntry*>(handle);
}

bool PageEntryUVs(const VXTPageEntry& e, double out[8]) {
    const RTexture* page = GR_Texture_Get(e.texturePage, false, true, true, false);
    // `out` is still untouched on this path.
    if (page == nullptr) return false;
    const float invW = 1.0f / float(page->width), invH = 1.0f / float(page->height);
    out[0] = float(e.x) * invW;
    out[1] = float(e.y) * invH;
    // Right and bottom edges, not sizes: x 256 and w 128 on a 1024-wide page give 0.25 and 0.375.
    out[2] = float(e.x + e.w) * invW;
    out[3] = float(e.y + e.h) * invH;
    out[4] = e.xOffset;
    out[5] = e.yOffset;
    // Share of the original size left after cropping: 48 of 64 gives 0.75.
    out[6] = double(e.cropWidth) / double(e.originalWidth);
    out[7] = double(e.cropHeight) / double(e.originalHeight);
    return true;
}

void SetRealArray(RValue* result, const double* values, int count) {
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    // Room is made first because the loop stores straight into m_Array, raising length with each
    // value.
    ARRAY_SetCapacity(array, count);
    for (int i = 0; i < count; ++i) VXSetReal(&array->m_Array[array->length++], values[i]);
    VXSetArray(result, array);
}
