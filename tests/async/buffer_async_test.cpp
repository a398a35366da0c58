// Asynchronous buffer saves and loads and their groups, through the
// built-ins, delivered by the request list's delivery step.
#include <gtest/gtest.h>

#include "runtime/async/buffer_async.h"
#include "runtime/buffer/buffer_functions.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/memory_manager.h"
#include "tests/support/async_event_support.h"
#include "tests/support/buffer_test_support.h"
#include "tests/support/loaded_game.h"

using asynctest::EventRecorder;
using buftest::Call;
using buftest::ErrorOf;
using buftest::Value;

namespace {

// Fixture for the tests below. The inherited `save` and `game` paths are joined straight to
// relative names, so they end in a slash, while `root` is joined with one.
class BufferAsync : public buftest::BufferBuiltinsTest {
protected:
    void TearDown() override {
        // Pending requests are delivered first because a request holds its buffer until delivery.
        // Only then are the async state and the buffer table cleared, and the base fixture goes
        // last. A test may therefore end with a request still waiting, as Group_Errors does.
        ProcessAsyncRequests();
        BufferAsync_Reset();
        buftest::EmptyBufferTable();
        buftest::BufferBuiltinsTest::TearDown();
    }
    // A grow buffer holding the text's bytes.
    static Value Buffer(const std::string& bytes) {
        // The buffer starts at size 0 and grows with the write, so its used size ends up as the
        // length of the text.
        Value b = Call("buffer_create", {0, eBuffer_Format_Grow, 1});
        IBuffer* buf = GetIBuffer(buftest::IndexOf(b));
        buf->Write(bytes.data(), 1, bytes.size());
        return b;
    }
    // Reads the buffer's memory directly, up to the used size, so zero bytes inside the content
    // are kept.
    static std::string Bytes(const Value& b) {
        IBuffer* buf = GetIBuffer(buftest::IndexOf(b));
        return std::string(reinterpret_cast<const char*>(buf->m_pData), buf->m_usedSize);
    }
    // The defaults, offset 0 and size -1, save the whole buffer. The result is the request's id,
    // or -1 while a group is open.
    static Value Save(const Value& b, const char* name, int offset = 0, int size = -1) {
        return Call("buffer_save_async", {b, name, offset, size});
    }
    // With the default size of -1 the whole file is read. The offset is a position in the buffer,
    // not in the file.
    static Value Load(const Value& b, const char* name, int offset = 0, int size = -1) {
        return Call("buffer_load_async", {b, name, offset, size});
    }
};

TEST_F(BufferAsync, Save_RangeIntoDefaultFolder_OneEvent) {
    EventRecorder rec;
    Value b = Buffer("0123456789");
    // Only two of the five bytes asked for exist from offset 8 of this ten-byte buffer, so the
    // range is cut to "89".
    Value id1 = Save(b, "two.bin", 8, 5);
    // Offset 12 lies past the end of the ten bytes, which leaves nothing to write. The request
    // still succeeds and creates its file.
    Value id2 = Save(b, "none.bin", 12, 5);
    Value id3 = Save(b, "all.bin");
    EXPECT_GE(id1.Real(), 0);
    EXPECT_EQ(id2.Real(), id1.Real() + 1);
    EXPECT_FALSE(buftest::Exists(save + "default/two.bin"));  // nothing before the delivery
    // The bytes were copied at the call: a later change is not saved.
    GetIBuffer(buftest::IndexOf(b))->m_pData[9] = 'X';
    asynctest::DeliverAll();
    EXPECT_EQ(buftest::ReadAll(save + "default/two.bin"), "89");
    EXPECT_TRUE(buftest::Exists(save + "default/none.bin"));
    EXPECT_EQ(buftest::ReadAll(save + "default/none.bin"), "");
    EXPECT_EQ(buftest::ReadAll(save + "default/all.bin"), "0123456789");
    // Outside a group each save is a request of its own, with its own id and event.
    ASSERT_EQ(rec.events.size(), 3u);
    for (const asynctest::Event& e : rec.events) {
        EXPECT_EQ(e.subtype, 72);
        EXPECT_EQ(e.values.Real("status"), 1);
        EXPECT_EQ(e.values.Real("error"), 0);
    }
    EXPECT_EQ(rec.events[2].values.Real("id"), id1.Real());  // newest records first
    EXPECT_EQ(rec.events[0].values.Real("id"), id3.Real());
}

TEST_F(BufferAsync, Save_AbsoluteNameInSaveArea_WrittenThere) {
    EventRecorder rec;
    Value b = Buffer("abc");
    Save(b, (save + "direct.bin").c_str());
    Save(b, "../outside.bin");  // climbs out of the folder but stays in the save area
    asynctest::DeliverAll();
    EXPECT_EQ(buftest::ReadAll(save + "direct.bin"), "abc");
    EXPECT_EQ(buftest::ReadAll(save + "outside.bin"), "abc");
    // Counted from the default folder, one step up is the save area itself, so three steps leave
    // it.
    Save(b, "../../../escape.bin");
    asynctest::DeliverAll();
    EXPECT_FALSE(buftest::Exists(root + "/escape.bin"));
    // The recorder keeps events across deliveries: two from the first and one from this. The
    // refused save is therefore at index 2, and it reports status 0 instead of raising an error at
    // the call.
    ASSERT_EQ(rec.events.size(), 3u);
    EXPECT_EQ(rec.events[2].values.Real("status"), 0);
}

TEST_F(BufferAsync, Load_DefaultFolderFirstThenBareName) {
    EventRecorder rec;
    buftest::WriteAll(save + "bare.txt", "bare");
    mkdir((save + "default").c_str(), 0777);
    buftest::WriteAll(save + "default/both.txt", "in default");
    // The two copies of both.txt differ in text, so the loaded bytes show which folder was
    // searched first.
    buftest::WriteAll(save + "both.txt", "bare both");
    buftest::WriteAll(game + "packaged.txt", "bundle");
    Value a = Buffer(""), b = Buffer(""), c = Buffer("xxxxxx"), d = Buffer("");
    Load(a, "bare.txt");
    Load(b, "both.txt");
    Load(c, "bare.txt", 2, 2);  // two bytes of the file at offset 2
    Load(d, "packaged.txt");
    asynctest::DeliverAll();
    EXPECT_EQ(Bytes(a), "bare");
    EXPECT_EQ(Bytes(b), "in default");
    // The file's first two bytes, "ba", replace positions 2 and 3 of the buffer. The bytes around
    // them stay.
    EXPECT_EQ(Bytes(c), "xxbaxx");
    EXPECT_EQ(Bytes(d), "bundle");
    ASSERT_EQ(rec.events.size(), 4u);
    for (const asynctest::Event& e : rec.events) EXPECT_EQ(e.values.Real("status"), 1);
}

TEST_F(BufferAsync, Load_MissingFile_StatusZeroAndBufferReleased) {
    EventRecorder rec;
    Value b = Buffer("keep");
    // A missing file does not fail the call: an id comes back as usual, and the failure shows only
    // in the event.
    Value id = Load(b, "missing.txt");
    // Held until the result is delivered.
    EXPECT_EQ(ErrorOf([&] { Call("buffer_delete", {b}); }), "Cannot delete buffer, it's in use by 1 others");
    asynctest::DeliverAll();
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].values.Real("id"), id.Real());
    EXPECT_EQ(rec.events[0].values.Real("status"), 0);
    // The error value is 0 here as it is on success, so a handler has to look at status to notice
    // the failure.
    EXPECT_EQ(rec.events[0].values.Real("error"), 0);
    EXPECT_EQ(Bytes(b), "keep");
    EXPECT_EQ(ErrorOf([&] { Call("buffer_delete", {b}); }), "");
    EXPECT_EQ(GetIBuffer(buftest::IndexOf(b)), nullptr);
}

TEST_F(BufferAsync, Group_SavesIntoItsFolderAsOneRequest) {
    EventRecorder rec;
    Value a = Buffer("first"), b = Buffer("second");
    Call("buffer_async_group_begin", {"slot1"});
    // Inside a group a call only adds a file to it and returns -1. The id to match against the
    // event comes from the group's end.
    EXPECT_EQ(Save(a, "a.txt").Real(), -1);
    EXPECT_EQ(Save(b, "sub/b.txt").Real(), -1);
    Value id = Call("buffer_async_group_end");
    EXPECT_GE(id.Real(), 0);
    asynctest::DeliverAll();
    EXPECT_EQ(buftest::ReadAll(save + "slot1/a.txt"), "first");
    EXPECT_EQ(buftest::ReadAll(save + "slot1/sub/b.txt"), "second");
    // Two files, one event: the group is delivered as a single request.
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].values.Real("id"), id.Real());
    EXPECT_EQ(rec.events[0].values.Real("status"), 1);

    // And loads back from it.
    Value c = Buffer(""), d = Buffer("");
    Call("buffer_async_group_begin", {"slot1"});
    Load(c, "a.txt");
    Load(d, "sub/b.txt");
    Call("buffer_async_group_end");
    asynctest::DeliverAll();
    EXPECT_EQ(Bytes(c), "first");
    EXPECT_EQ(Bytes(d), "second");
}

TEST_F(BufferAsync, Group_Errors) {
    Value a = Buffer("x");
    EXPECT_EQ(ErrorOf([] { Call("buffer_async_group_end"); }), "no matching buffer_group_begin");
    EXPECT_EQ(ErrorOf([] { Call("buffer_async_group_begin", {"has space"}); }),
              "Group name should not contain whitespace or slash characters.");
    EXPECT_EQ(ErrorOf([] { Call("buffer_async_group_begin", {"a/b"}); }),
              "Group name should not contain whitespace or slash characters.");
    Call("buffer_async_group_begin", {"g"});
    EXPECT_TRUE(IsInBufferGroupOperation());
    // The refused begin leaves group "g" open, and the steps below go on using it.
    EXPECT_EQ(ErrorOf([] { Call("buffer_async_group_begin", {"h"}); }), "only one buffer group at a time");
    EXPECT_EQ(ErrorOf([] { Call("buffer_async_group_end"); }), "no content in group to save");
    EXPECT_TRUE(IsInBufferGroupOperation());  // stays open
    Save(a, "1");
    Save(a, "2");
    // The first save fixes the group's kind. The refused load is not added, and the group can
    // still be ended normally.
    EXPECT_EQ(ErrorOf([&] { Load(a, "3"); }), "mixing async save and loads in the same group");
    EXPECT_GE(Call("buffer_async_group_end").Real(), 0);
    EXPECT_FALSE(IsInBufferGroupOperation());
    EXPECT_EQ(ErrorOf([&] { Save(buftest::Ref(BUFFER_REF_TAG, 40), "x"); }), "Illegal Buffer Index 40");
}

TEST_F(BufferAsync, Group_LoadsFromBundleAndSaveArea_Refused) {
    EventRecorder rec;
    buftest::WriteAll(game + "packaged.txt", "bundle");
    mkdir((save + "g").c_str(), 0777);
    buftest::WriteAll(save + "g/mine.txt", "mine");
    Value a = Buffer(""), b = Buffer("");
    Call("buffer_async_group_begin", {"g"});
    // Both loads are accepted here. Where each file comes from is checked only when the group
    // ends.
    Load(a, "mine.txt");
    Load(b, "packaged.txt");
    // Cleared so that the searches below see only what the group's end prints.
    console.clear();
    EXPECT_EQ(ErrorOf([] { Call("buffer_async_group_end"); }),
              "Do not mix buffer loads from bundle and savedata in one group.");
    EXPECT_NE(console.find("LOAD: checking file packaged.txt\n"), std::string::npos) << console;
    // One bundle file out of two means a mix, hence the refusal.
    EXPECT_NE(console.find("LOAD: numFiles 2, numBundleFiles 1\n"), std::string::npos) << console;
    // Unlike ending an empty group, this refusal closes the group, so the load further down stands
    // alone.
    EXPECT_FALSE(IsInBufferGroupOperation());
    // The refused loads gave their buffers back.
    EXPECT_EQ(ErrorOf([&] { Call("buffer_delete", {a}); }), "");
    asynctest::DeliverAll();
    EXPECT_TRUE(rec.events.empty());
    // One bundle file alone loads.
    Value c = Buffer("");
    Load(c, "packaged.txt");
    asynctest::DeliverAll();
    EXPECT_EQ(Bytes(c), "bundle");
}

TEST_F(BufferAsync, GroupOptions) {
    struct Case {
        const char* option;
        Value value;
        // A result of 0 does not mark an option as unknown, since savepadindex gives 0 and still
        // takes effect. Only the console line tells them apart.
        double result;
    } cases[] = {
        {"subtitle", Value("My save"), 1},   {"ps4_titleid", Value(""), 1}, {"slottitle", Value("Slot"), 1},
        {"showdialog", Value(0), 1},         {"savepadindex", Value(3), 0}, {"accountindex", Value(7), 0},
        {"ps5_nospace_dialog", Value(0), 0}, {"unknown_one", Value(1), 0},
    };
    for (Case& c : cases)
        EXPECT_EQ(Call("buffer_async_group_option", {c.option, c.value}).Real(), c.result) << c.option;
    EXPECT_STREQ(g_SaveSubTitle, "My save");
    EXPECT_EQ(g_PS4_TitleId, nullptr);
    EXPECT_STREQ(g_SaveSlotTitle, "Slot");
    EXPECT_FALSE(g_ShowSaveDialogs);
    EXPECT_EQ(g_PadSaveIndex, 3);
    EXPECT_FALSE(g_PS5NoSpaceDialog);
    EXPECT_NE(console.find("unknown option unknown_one passed to F_BUFFER_Async_Group_Option\n"), std::string::npos);
    // A group's end resets the account index.
    EXPECT_EQ(g_AccountId, 7);
    Value a = Buffer("x");
    Call("buffer_async_group_begin", {"g"});
    Save(a, "x");
    Call("buffer_async_group_end");
    EXPECT_EQ(g_AccountId, -1);

    // "temprloc" lets saves reach a folder outside the save area.
    std::string outside = root + "/outside";
    mkdir(outside.c_str(), 0777);
    EXPECT_EQ(Call("buffer_async_group_option", {"temprloc", outside}).Real(), 0);
    Save(a, (outside + "/t.bin").c_str());
    asynctest::DeliverAll();
    EXPECT_EQ(buftest::ReadAll(outside + "/t.bin"), "x");
    // The option put its folder at the head of the whitelist. The entry is unlinked before it is
    // freed, so the list never points at released memory, and later tests cannot save outside the
    // area.
    VXWhitelistFilename* added = g_pSaveWhitelist;
    g_pSaveWhitelist = added->next;
    KV_FREE(added->path);
    delete added;
    // These globals were changed by the option table above and outlive the test, so they are put
    // back by hand.
    g_ShowSaveDialogs = true;
    g_PadSaveIndex = -1;
    g_PS5NoSpaceDialog = true;
}

}  // namespace
