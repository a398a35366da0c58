#pragma once
// The program's link table, made from its code list (the CODE(SCRIPT,
// FUNCTION, EVENT) X-macro list that KVL_APPLICATION takes): one entry a
// line, "<kind> <code name>", in the list's order, the kinds being script,
// function and event. kvpack --link-table binds the manifest's scripts and
// events to it by name; the position of an entry is its code index, as in
// the link record KVL_APPLICATION makes from the same list.
//
// KVL_LINK_TABLE(CODE) is the table as one text constant. The build writes it
// with a small program of the application's list (kv_add_game in
// cmake/kv_game.cmake):
//     #include "app_code.h"
//     int main(int argc, char** argv) { return kvl::WriteLinkTable(argc, argv, KVL_LINK_TABLE(APP_CODE)); }
#include <cstdio>
#include <cstring>
#include <string>

#define KVL_LINK_SCRIPT_(name) "script kvl_GlobalScript_" #name "\n"
#define KVL_LINK_FUNCTION_(name) "function kvl_Script_" #name "\n"
#define KVL_LINK_EVENT_(object, event, n) "event kvl_Object_" #object "_" #event "_" #n "\n"
#define KVL_LINK_TABLE(CODE) ("" CODE(KVL_LINK_SCRIPT_, KVL_LINK_FUNCTION_, KVL_LINK_EVENT_))

namespace kvl {

// Writes `table` to the file argv[1] unless it already holds it; 0 when done.
inline int WriteLinkTable(int argc, char** argv, const char* table) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <link table file>\n", argc > 0 ? argv[0] : "linktable");
        return 2;
    }
    std::string old;
    if (FILE* in = std::fopen(argv[1], "rb")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) old.append(chunk, n);
        std::fclose(in);
        if (old == table) return 0;
    }
    FILE* out = std::fopen(argv[1], "wb");
    const size_t length = std::strlen(table);
    const bool ok = out && std::fwrite(table, 1, length, out) == length;
    if (out && std::fclose(out) != 0) return 1;
    if (!ok) std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return ok ? 0 : 1;
}

}  // namespace kvl
