#pragma once
// Base64, MD5 and SHA-1 built-ins over script strings and files.

// Registers base64_encode, base64_decode, md5_string_unicode,
// md5_string_utf8, md5_file, sha1_string_unicode, sha1_string_utf8 and
// sha1_file (one argument each), in that order.
void InitHashFunctions();
