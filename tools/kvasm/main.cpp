// kvasm: assembles a bytecode listing into its words (little-endian), or
// with -d disassembles such words.
//   kvasm LISTING -o WORDS
//   kvasm -d WORDS
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/kvasm/kvasm.h"

namespace {

// Exit status 2 marks a malformed command line; failures to read, assemble or write return 1
// instead.
int Usage() {
    std::fprintf(stderr, "usage: kvasm LISTING -o WORDS | kvasm -d WORDS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "-d") == 0) {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) return std::fprintf(stderr, "kvasm: cannot read %s\n", argv[2]), 1;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Integer division drops a trailing partial word: a 10-byte file gives 2 words, and the
        // copy below takes 8 bytes.
        std::vector<uint32_t> words(bytes.size() / 4);
        // Copying into a word array gives aligned words without casting the byte buffer; values
        // take the host's byte order.
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        std::fputs(kvasm::Disassemble(words.data(), words.size()).c_str(), stdout);
        return 0;
    }
    if (argc != 4 || std::strcmp(argv[2], "-o") != 0) return Usage();
    std::ifstream in(argv[1]);
    if (!in) return std::fprintf(stderr, "kvasm: cannot read %s\n", argv[1]), 1;
    std::stringstream text;
    text << in.rdbuf();
    // Link is not called here, so operand words naming variables or functions are written out
    // still holding 0.
    const kvasm::Program p = kvasm::Assemble(text.str());
    if (!p.ok()) return std::fprintf(stderr, "%s: %s\n", argv[1], p.error.c_str()), 1;
    std::ofstream out(argv[3], std::ios::binary);
    // Only the words are saved; entries, strings and line positions in the Program are dropped.
    out.write(reinterpret_cast<const char*>(p.words.data()), std::streamsize(p.words.size() * 4));
    if (!out) return std::fprintf(stderr, "kvasm: cannot write %s\n", argv[3]), 1;
    return 0;
}
