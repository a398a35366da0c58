// Atlas text: pages (a file name line, then "key: values" lines) and the
// regions cut from them (a name line, then indented "key: values" lines).
// Both the older form (xy, size, orig, offset, rotate true/false) and the
// newer one (bounds, offsets, rotate in degrees) are read.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/skeleton/sk_runtime.h"

namespace {

// Reason for the last failed parse. Fail writes it, spAtlas_create clears it on entry, and
// spAtlas_lastError hands out a reference, so a caller that wants to keep the text must copy it
// before the next create.
std::string g_atlasError;

// The view is narrowed in place, so the result points into the caller's text and lives no longer
// than that text. Carriage returns count as blanks, which lets CRLF files parse like LF ones.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Up to four comma-separated integers; the count read.
int Ints(std::string_view values, long out[4]) {
    // Gives -1 when an item is empty, is not a whole number or lies beyond 16777216 either way.
    // Callers compare the count, so -1 and a short list fail alike: "12, 7" gives 2, blank text
    // gives 0, and items after the fourth are not looked at.
    int n = 0;
    while (n < 4) {
        values = Trim(values);
        if (values.empty()) break;
        const size_t comma = values.find(',');
        // strtol needs a terminating zero, which a view into the middle of the text lacks, hence
        // the copy.
        const std::string item(Trim(values.substr(0, comma)));
        char* end = nullptr;
        const long v = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != 0 || v < -(1L << 24) || v > (1L << 24)) return -1;
        out[n++] = v;
        if (comma == std::string_view::npos) break;
        values.remove_prefix(comma + 1);
    }
    return n;
}

bool Fail(const char* what, int line) {
    g_atlasError = std::string(what) + " at atlas line " + std::to_string(line);
    return false;
}

bool Parse(spAtlas* atlas, std::string_view text) {
    spAtlasPage* page = nullptr;
    spAtlasRegion* region = nullptr;
    // Each tail points at the link to fill next, first the list head and then the newest node's
    // next, so nodes join in file order without a walk. The stores own the nodes and the links
    // only borrow them.
    spAtlasPage** pageTail = &atlas->pages;
    spAtlasRegion** regionTail = &atlas->regions;
    bool newPage = true;
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // The last line may lack a newline; then the rest of the text is consumed, which ends the
        // loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++lineNumber;
        const std::string_view t = Trim(line);
        if (t.empty()) {
            // After a blank line the next line without a colon names a page; otherwise it would
            // name a region of the current page.
            newPage = true;
            region = nullptr;
            continue;
        }
        const size_t colon = t.find(':');
        if (colon == std::string_view::npos) {
            if (newPage) {
                atlas->pageStore.push_back(std::make_unique<spAtlasPage>());
                page = atlas->pageStore.back().get();
                page->name = std::string(t);
                page->atlas = atlas;
                *pageTail = page;
                pageTail = &page->next;
                newPage = false;
                region = nullptr;
            } else {
                if (!page) return Fail("region before any page", lineNumber);
                atlas->regionStore.push_back(std::make_unique<spAtlasRegion>());
                region = atlas->regionStore.back().get();
                region->name = std::string(t);
                region->page = page;
                *regionTail = region;
                regionTail = &region->next;
            }
            continue;
        }
        if (!page) {
            if (newPage) continue;  // header lines of a newer atlas before its first page
            return Fail("values before any page", lineNumber);
        }
        const std::string_view key = Trim(t.substr(0, colon)), values = Trim(t.substr(colon + 1));
        long v[4] = {0, 0, 0, 0};
        // Until a region name follows the page name, values describe the page.
        if (!region) {
            if (key == "size") {
                if (Ints(values, v) != 2 || v[0] < 0 || v[1] < 0) return Fail("bad page size", lineNumber);
                page->width = int(v[0]), page->height = int(v[1]);
            } else if (key == "pma") {
                page->pma = values == "true";
            }
            continue;  // format, filter, repeat and the rest are not used
        }
        if (key == "xy") {
            if (Ints(values, v) != 2) return Fail("bad region xy", lineNumber);
            region->x = int(v[0]), region->y = int(v[1]);
        } else if (key == "size") {
            if (Ints(values, v) != 2 || v[0] < 0 || v[1] < 0) return Fail("bad region size", lineNumber);
            region->width = int(v[0]), region->height = int(v[1]);
        } else if (key == "bounds") {
            // Stands for xy and size together: x, y, width, height. The sizes must not be
            // negative.
            if (Ints(values, v) != 4 || v[2] < 0 || v[3] < 0) return Fail("bad region bounds", lineNumber);
            region->x = int(v[0]), region->y = int(v[1]), region->width = int(v[2]), region->height = int(v[3]);
        } else if (key == "orig") {
            if (Ints(values, v) != 2 || v[0] < 0 || v[1] < 0) return Fail("bad region orig", lineNumber);
            region->originalWidth = int(v[0]), region->originalHeight = int(v[1]);
        } else if (key == "offset") {
            if (Ints(values, v) != 2) return Fail("bad region offset", lineNumber);
            region->offsetX = int(v[0]), region->offsetY = int(v[1]);
        } else if (key == "offsets") {
            if (Ints(values, v) != 4 || v[2] < 0 || v[3] < 0) return Fail("bad region offsets", lineNumber);
            region->offsetX = int(v[0]), region->offsetY = int(v[1]);
            region->originalWidth = int(v[2]), region->originalHeight = int(v[3]);
        } else if (key == "rotate") {
            // Only unturned and quarter-turned regions are supported, since the code below and the
            // mesh reader test for 90 alone. "rotate: 180" fails the parse.
            if (values == "true")
                region->degrees = 90;
            else if (values == "false")
                region->degrees = 0;
            else if (Ints(values, v) == 1 && (v[0] == 0 || v[0] == 90))
                region->degrees = int(v[0]);
            else
                return Fail("unsupported region rotation", lineNumber);
        } else if (key == "index") {
            if (Ints(values, v) != 1) return Fail("bad region index", lineNumber);
            region->index = int(v[0]);
        }
    }
    // Texture coordinates once every page's size is known.
    for (spAtlasRegion* r = atlas->regions; r; r = r->next) {
        // A region without orig or offsets was not trimmed, so its original size is the packed
        // one.
        if (r->originalWidth == 0 && r->originalHeight == 0) r->originalWidth = r->width, r->originalHeight = r->height;
        // A page without a size divides by 1, which avoids a division by zero and leaves the
        // coordinates in pixels.
        const float w = r->page->width > 0 ? float(r->page->width) : 1.0f;
        const float h = r->page->height > 0 ? float(r->page->height) : 1.0f;
        const int packedW = r->degrees == 90 ? r->height : r->width;
        const int packedH = r->degrees == 90 ? r->width : r->height;
        r->u = float(r->x) / w, r->v = float(r->y) / h;
        r->u2 = float(r->x + packedW) / w, r->v2 = float(r->y + packedH) / h;
    }
    return true;
}

}  // namespace

const std::string& spAtlas_lastError() { return g_atlasError; }

spAtlas* spAtlas_createEmpty(void* rendererObject) {
    auto* atlas = new spAtlas;
    atlas->rendererObject = rendererObject;
    return atlas;
}

// Appends to the end of the list, so pages keep the order of creation. No texture is made here,
// yet spAtlas_dispose calls the texture hook for this page too.
spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name) {
    atlas->pageStore.push_back(std::make_unique<spAtlasPage>());
    spAtlasPage* page = atlas->pageStore.back().get();
    page->name = name ? name : "";
    page->atlas = atlas;
    spAtlasPage** tail = &atlas->pages;
    while (*tail) tail = &(*tail)->next;
    *tail = page;
    return page;
}

// The new region has no page set here; that is left to the caller.
spAtlasRegion* spAtlasRegion_create(spAtlas* atlas) {
    atlas->regionStore.push_back(std::make_unique<spAtlasRegion>());
    spAtlasRegion* region = atlas->regionStore.back().get();
    spAtlasRegion** tail = &atlas->regions;
    while (*tail) tail = &(*tail)->next;
    *tail = region;
    return region;
}

spAtlas* spAtlas_create(const char* text, int length, const char* directory, void* rendererObject) {
    g_atlasError.clear();
    if (!text || length < 0) return nullptr;
    auto* atlas = spAtlas_createEmpty(rendererObject);
    if (!Parse(atlas, std::string_view(text, size_t(length)))) {
        // No texture exists yet at this point, so a plain delete is enough.
        delete atlas;
        return nullptr;
    }
    const std::string dir = directory ? directory : "";
    // The directory and the page name are joined as they are, so the directory must end in its own
    // separator: "ui/" and "a.png" give "ui/a.png".
    for (spAtlasPage* p = atlas->pages; p; p = p->next) _spAtlasPage_createTexture(p, (dir + p->name).c_str());
    return atlas;
}

// A linear search; with duplicate names the first in list order wins.
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name) {
    if (!atlas || !name) return nullptr;
    for (spAtlasRegion* r = atlas->regions; r; r = r->next)
        if (r->name == name) return r;
    return nullptr;
}

void spAtlas_dispose(spAtlas* atlas) {
    if (!atlas) return;
    // Textures go first, while the pages that hold them still exist; the delete then frees pages
    // and regions through their stores.
    for (spAtlasPage* p = atlas->pages; p; p = p->next) _spAtlasPage_disposeTexture(p);
    delete atlas;
}

void spColor_setFromFloats(spColor* c, float r, float g, float b, float a) { *c = spColor{r, g, b, a}; }
void spColor_setFromColor(spColor* c, const spColor* other) { *c = *other; }
void spColor_clamp(spColor* c) {
    // 1.3 becomes 1 and -0.2 becomes 0; a NaN fails both comparisons and stays as it is.
    auto clamp = [](float& v) { v = v < 0 ? 0 : v > 1 ? 1 : v; };
    clamp(c->r), clamp(c->g), clamp(c->b), clamp(c->a);
}
