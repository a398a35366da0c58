// The task texts and ticks a committed course row gets from any two list
// texts (a row's fields 10 and 5 as a file or another screen left them):
// both written lists read back, are as long as each other, hold at least
// one entry, texts and ticks of their kinds, and no empty task beside
// others; storing them again changes nothing.
#include <string>

#include "app/course_editor/editor_rows.h"
#include "runtime/ds/ds_list.h"
#include "runtime/script/value/string.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The list a stored text holds; false when it does not read.
bool Read(const std::string& text, CDS_List& list) { return list.ReadFromString(text.c_str(), false); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t cut = all.find('\n');
    const std::string tasksText = all.substr(0, cut);
    const std::string progressText = cut == std::string::npos ? std::string() : all.substr(cut + 1);
    const tavrin::course_editor::StoredTasks stored = tavrin::course_editor::StoreTasks(tasksText, progressText);
    CDS_List tasks, progress;
    KV_FUZZ_CHECK(Read(stored.tasks, tasks) && Read(stored.progress, progress));
    KV_FUZZ_CHECK(tasks.Size() >= 1 && tasks.Size() == progress.Size());
    for (int j = 0; j < tasks.Size(); ++j) {
        const RValue* t = tasks.GetValue(j);
        KV_FUZZ_CHECK(t->kind == VALUE_STRING);
        const char* text = RValueText(t);
        KV_FUZZ_CHECK(tasks.Size() == 1 || (text != nullptr && *text != '\0'));
        const RValue* p = progress.GetValue(j);
        KV_FUZZ_CHECK(p->kind == VALUE_REAL || p->kind == VALUE_INT32 || p->kind == VALUE_INT64 || p->kind == VALUE_BOOL);
    }
    const tavrin::course_editor::StoredTasks again = tavrin::course_editor::StoreTasks(stored.tasks, stored.progress);
    KV_FUZZ_CHECK(again.tasks == stored.tasks && again.progress == stored.progress && again.allDone == stored.allDone);
    // Nested arrays a text held go with the collector, as in the program's
    // own steps.
    tasks.Clear();
    progress.Clear();
    kvfuzz::Collect();
    return 0;
}
