// Base64 and digest built-ins: which bytes of the argument are fed to the
// encoder or digest and how the result is written. Registration at the bottom.
#include "runtime/stdlib/hash_functions.h"

#include <cstring>

#include "runtime/core/digest_text.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/base64.h"
#include "runtime/io/file_digest.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

namespace {

// The digest covers the bytes before the terminating NUL, as they are stored in the string; the
// NUL itself is not fed in.
void DigestOfText(RValue& result, RValue* args, EDigestKind kind) {
    const char* text = VXGetString(args, 0);
    char digest[DIGEST_TEXT_SIZE];
    DigestText(kind, text, std::strlen(text), digest);
    VXCreateString(&result, digest);
}

// Passes no length, unlike DigestOfText: DigestTextUnicode has to find the end of the text itself.
void DigestOfUnicode(RValue& result, RValue* args, EDigestKind kind) {
    const char* text = VXGetString(args, 0);
    char digest[DIGEST_TEXT_SIZE];
    DigestTextUnicode(kind, text, digest);
    VXCreateString(&result, digest);
}

void DigestOfFile(RValue& result, RValue* args, EDigestKind kind) {
    const char* name = VXGetString(args, 0);
    char digest[DIGEST_TEXT_SIZE];
    // The buffer starts uninitialised, so it is read only after FileDigestText reports success; a
    // failure gives the script an empty string instead.
    VXCreateString(&result, FileDigestText(kind, name, digest) ? digest : "");
}

}  // namespace

void F_Vexo_Base64Encode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* text = VXGetString(args, 0);
    const size_t length = std::strlen(text);
    // floor(4n/3) + 4 holds 4 x ceil(n/3) characters and the NUL.
    const size_t room = length * 4 / 3 + 4;
    // base64_encode takes its sizes as int, so a larger room would not survive the casts below.
    // Such input yields an empty string, and the return comes before anything is allocated. The
    // room is tight for one character: 1 * 4 / 3 + 4 = 5, which is four characters and the NUL.
    if (room > size_t(INT32_MAX)) {
        VXCreateString(&result, "");
        return;
    }
    // The block is not cleared, so the string made from it relies on the NUL that base64_encode
    // writes.
    char* out = static_cast<char*>(KV_ALLOC_NOCLEAR(room));
    base64_encode(text, int(length), out, int(room));
    VXCreateString(&result, out);
    KV_FREE(out);
}

void F_Vexo_Base64Decode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* text = VXGetString(args, 0);
    // Four characters carry three bytes, so 8 characters need 6 and get 6 + 4 = 10. The spare
    // bytes cover the remainder lost in the division and a terminator.
    const size_t room = std::strlen(text) * 3 / 4 + 4;
    char* out = static_cast<char*>(KV_ALLOC_NOCLEAR(room));
    base64_decode(text, int(room), out, true);
    VXCreateString(&result, out);  // up to the first zero byte
    KV_FREE(out);
}

void F_Vexo_MD5Utf8(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DigestOfText(result, args, EDigestKind::MD5);
}

void F_Vexo_MD5Unicode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DigestOfUnicode(result, args, EDigestKind::MD5);
}

void F_Vexo_MD5File(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DigestOfFile(result, args, EDigestKind::MD5);
}

void F_Vexo_SHA1Utf8(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DigestOfText(result, args, EDigestKind::SHA1);
}

void F_Vexo_SHA1Unicode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DigestOfUnicode(result, args, EDigestKind::SHA1);
}

void F_Vexo_SHA1File(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    DigestOfFile(result, args, EDigestKind::SHA1);
}

// Each row declares one argument, and the handlers count on that: they read argument 0 without
// looking at argc. A row with another count would need a check in its handler.
void InitHashFunctions() {
    Function_Add("base64_encode", F_Vexo_Base64Encode, 1, false);
    Function_Add("base64_decode", F_Vexo_Base64Decode, 1, false);
    Function_Add("md5_string_unicode", F_Vexo_MD5Unicode, 1, false);
    Function_Add("md5_string_utf8", F_Vexo_MD5Utf8, 1, false);
    Function_Add("md5_file", F_Vexo_MD5File, 1, false);
    Function_Add("sha1_string_unicode", F_Vexo_SHA1Unicode, 1, false);
    Function_Add("sha1_string_utf8", F_Vexo_SHA1Utf8, 1, false);
    Function_Add("sha1_file", F_Vexo_SHA1File, 1, false);
}
