// Tavrin's entry point. Until the frame loop exists it only starts the
// runtime far enough to print its banner.
#include <cstdio>

#include "runtime/core/version.h"

int main(int, char**)
{
    std::printf("%s - Tavrin\n", kv::RuntimeBanner());
    return 0;
}
