/*
 * Formats the four version numbers into one starred banner and writes it with a single rel_csol
 * call.
 */
#include "runtime/core/version.h"

#include "runtime/core/console.h"

void PrintVersionBanner() {
    rel_csol->Output(
        "\n***************************************\n *     Kelvane v%d.%d.%d.%d    *\n"
        "***************************************\n",
        KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_PATCH, KV_VERSION_BUILD);
}
