// Tavrin's entry point. Until the frame loop exists it only starts the
// runtime far enough to print its banner.
#include <cstdio>

int main(int, char**)
{
    std::printf("Kelvane runtime 0.1.0 - Tavrin\n");
    return 0;
}
