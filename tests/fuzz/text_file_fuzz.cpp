// Text files and CSV: file_text_open_from_string and file_text_open_read
// read by a sequence of reads the first bytes choose (read_string,
// read_real, readln, eof, eoln), and load_csv of the same bytes as a file.
// Input: the reads (one a byte) up to a newline, then the text.
#include <fstream>
#include <string>

#include "runtime/script/value/conversion.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kvfuzz::Call;
using kvfuzz::Value;

void ReadAll(const Value& file, const std::string& reads) {
    static const char* const kReads[] = {"file_text_read_string", "file_text_read_real", "file_text_readln",
                                         "file_text_eof", "file_text_eoln"};
    for (size_t i = 0; i < reads.size() && i < 64; ++i) Call(kReads[uint8_t(reads[i]) % 5], {file});
    for (int i = 0; i < 64; ++i) {  // then line by line to the end
        Value eof;
        if (!Call("file_text_eof", {file}, &eof) || REAL_RValue_Ex(&eof.v) != 0) break;
        Call("file_text_readln", {file});
    }
    Call("file_text_close", {file});
}

void Run(const uint8_t* data, size_t size) {
    kvfuzz::Input in(data, size);
    const std::string reads = in.Until('\n');
    const std::string text = in.Rest();

    Value file;
    if (Call("file_text_open_from_string", {Value(text)}, &file)) ReadAll(file, reads);
    {
        std::ofstream out(kvfuzz::SaveArea() + "in.csv", std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
    }
    if (Call("file_text_open_read", {Value("in.csv")}, &file)) ReadAll(file, reads);
    Value grid;
    if (Call("load_csv", {Value("in.csv")}, &grid) && grid.Kind() != VALUE_UNDEFINED) Call("ds_grid_destroy", {grid});
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
