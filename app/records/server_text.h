#pragma once
// The escaping of texts that go to the server in request bodies, and of the
// file texts that hold them: the four characters that a form body gives a
// meaning to are written as fixed codes.
//
//  E1. SafeForServer replaces every "&" by "FqFtDq[SMX]", then every "=" by
//      "VpJqGq[GXRVDY]", every "+" by "XeQjUb[OKXZ]" and every "%" by
//      "TjQkMb[WOULNPF]", each pass over the whole text, left to right,
//      without overlaps (the runtime's string_replace_all).
//  E2. SafeForServerReverse replaces the codes back, in the same order.
//  E3. The codes hold none of the four characters, so the reverse restores
//      every text that does not itself contain one of the codes; a code
//      written literally by a user comes back as its character. The server
//      and the files already written rely on this exact form.
#include <string>
#include <string_view>

namespace tavrin {

std::string SafeForServer(std::string_view text);
std::string SafeForServerReverse(std::string_view text);

}  // namespace tavrin
