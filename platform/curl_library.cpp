/*
 * Opens libcurl at run time and fills a table of its function pointers, which callers reach
 * through CurlLibrary. Load looks the entries up, runs libcurl's global initialisation and only
 * then hands out the table, so a caller that gets a non-null pointer can use every entry in it.
 */
#include "platform/curl_library.h"

#include <dlfcn.h>

#include "runtime/core/console.h"

namespace kvplatform {

namespace {

template <typename T>
bool Find(void* library, const char* name, T* entry) {
    *entry = reinterpret_cast<T>(dlsym(library, name));
    // T is deduced from the pointer passed in, so the symbol is cast to the type declared for that
    // entry. dlsym knows no types: name and member have to be paired correctly by hand.
    return *entry != nullptr;
}

// Null when anything is missing (reported once).
const SCurlLibrary* Load() {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        dbg_csol->Output("HTTP: libcurl could not be loaded: %s\n", why != nullptr ? why : "unknown");
        return nullptr;
    }
    static SCurlLibrary s_entries;
    SCurlLibrary& c = s_entries;
    CURLcode (*globalInit)(long) = nullptr;
    // The chain stops at the first missing entry and leaves the later pointers null, so a partly
    // filled table must not be returned.
    const bool found =
        Find(library, "curl_global_init", &globalInit) && Find(library, "curl_easy_init", &c.easy_init) &&
        Find(library, "curl_easy_setopt", &c.easy_setopt) && Find(library, "curl_easy_perform", &c.easy_perform) &&
        Find(library, "curl_easy_getinfo", &c.easy_getinfo) && Find(library, "curl_easy_cleanup", &c.easy_cleanup) &&
        Find(library, "curl_easy_strerror", &c.easy_strerror) &&
        Find(library, "curl_slist_append", &c.slist_append) &&
        Find(library, "curl_slist_free_all", &c.slist_free_all) && Find(library, "curl_multi_init", &c.multi_init) &&
        Find(library, "curl_multi_add_handle", &c.multi_add_handle) &&
        Find(library, "curl_multi_remove_handle", &c.multi_remove_handle) &&
        Find(library, "curl_multi_perform", &c.multi_perform) &&
        Find(library, "curl_multi_info_read", &c.multi_info_read) &&
        Find(library, "curl_multi_poll", &c.multi_poll) && Find(library, "curl_multi_wakeup", &c.multi_wakeup) &&
        Find(library, "curl_multi_cleanup", &c.multi_cleanup);
    if (!found) {
        dbg_csol->Output("HTTP: libcurl lacks an entry the client needs\n");
        return nullptr;  // left loaded: nothing of it ran
    }
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        dbg_csol->Output("HTTP: libcurl could not be initialised\n");
        return nullptr;
    }
    return &c;
}

}  // namespace

const SCurlLibrary* CurlLibrary() {
    // A local static is initialised once, even if threads meet here. A null is kept as well, so a
    // failed load is not tried again.
    static const SCurlLibrary* const s_library = Load();
    return s_library;
}

}  // namespace kvplatform
