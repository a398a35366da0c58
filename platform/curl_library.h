#pragma once
// libcurl, loaded when the first transfer needs it rather than with the
// program: most games never make a request, and the library brings its TLS,
// Kerberos, LDAP and SSH libraries with it (start-up time and resident
// memory for nothing). Only the entries the platform calls are looked up.
#include <curl/curl.h>

namespace kvplatform {

struct SCurlLibrary {
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
    CURLMcode (*multi_wakeup)(CURLM*);
    CURLMcode (*multi_cleanup)(CURLM*);
};

// The library's entries, loaded and globally initialised on the first call
// (the main thread's, before any transfer thread runs); it stays loaded to
// the process's end. Null when it cannot be loaded or lacks an entry:
// transfers then fail to start.
const SCurlLibrary* CurlLibrary();

}  // namespace kvplatform
