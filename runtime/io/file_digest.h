#pragma once
// Digest texts of files named as scripts name them.
#include "runtime/core/digest_text.h"

// The save-area file takes precedence (read in 2048-byte blocks), else the
// bundle file (read whole through the file layer). False (out untouched) when
// the name exists in neither place or cannot be read.
bool FileDigestText(EDigestKind kind, const char* name, char out[DIGEST_TEXT_SIZE]);
