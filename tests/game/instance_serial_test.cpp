// The instance's serial form (round trips, what comes from the object and
// what from the stream, refusal of short or bad records) and its dump.
#include <cmath>
#include <cstring>

#include "runtime/buffer/buffer.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/capture_console.h"
#include "tests/support/instance_fixture.h"
#include "tests/support/loaded_game.h"

using insttest::Instances;
namespace gd = gamedata;

namespace {

// The round trips all run the same way: an instance writes itself into a buffer with Serialise,
// the buffer is wound back, and a second instance reads it with DeSerialise. Rich sets nearly
// every kind of field to a value of its own, so a field that is lost or swapped shows up. Blank
// gives an instance of a plain visible object with no path block and no variables, so what appears
// in it after a read came from the stream or from the object the record names.
class Serial : public Instances {
protected:
    // A moving, scaled instance of a solid, managed object with a path block
    // and script variables of several kinds.
    CInstance* Rich() {
        const int sprite = AddSprite(0, 0, 15, 15);
        solid = AddObject("solid", gd::OBJECT_FLAG_SOLID | gd::OBJECT_FLAG_MANAGED | gd::OBJECT_FLAG_VISIBLE, sprite);
        // The fractions used here and below (12.5, 0.25, 0.125, 0.75) are sums of powers of two,
        // so a float holds them exactly and the tests can compare with EXPECT_EQ instead of a
        // tolerance.
        CInstance* inst = Make(solid, 12.5f, -3);
        inst->SetImageScaleX(2);
        inst->SetImageAngle(30);
        inst->i_imageindex = 1.5f;
        inst->i_imagealpha = 0.25f;
        inst->i_imageblend = 0x123456;
        inst->i_depth = -40;
        // 3 and -4 make a speed of exactly 5, the root of 9 + 16. The round trip expects that 5 in
        // i_speed, so the components go in through the setters, which keep speed and direction in
        // step with them.
        inst->SetHspeed(3);
        inst->SetVspeed(-4);
        inst->i_friction = 0.125f;
        inst->i_gravity = 0.5f;
        inst->i_gravitydir = 90;
        inst->i_xstart = 1;
        inst->i_yprevious = 2;
        // Two slots far apart hold different numbers, so a timer list that is read one place off
        // or cut short does not pass.
        inst->i_timer[0] = 5;
        inst->i_timer[11] = 77;
        inst->m_nLayerID = 9;
        // The path index has to be set before the fields below: a plain instance has no path
        // block, and the next line already dereferences pPath.
        inst->SetPathIndex(4);
        inst->pPath->i_pathposition = 0.75f;
        inst->pPath->i_pathspeed = -2;
        inst->pPath->i_pathscale = 1.5f;
        inst->pPath->i_pathend = 3;
        inst->pPath->i_pathxstart = 100;
        inst->pPath->i_timelineindex = 2;
        inst->pPath->i_timelineposition = 8;
        inst->pPath->i_timelinespeed = 0.5f;
        // One number and one text, because the two kinds differ in how their value is stored after
        // the kind word.
        inst->Add("score", 42.0, 0);
        inst->Add("title", "hello", 0);
        // Not persistent or visible in the stream, unlike the object.
        inst->m_Instflags = (inst->m_Instflags | INSTANCE_FLAG_PERSISTENT) & ~INSTANCE_FLAG_VISIBLE;
        return inst;
    }
    CInstance* Blank() { return Make(AddObject("blank", gd::OBJECT_FLAG_VISIBLE)); }
    // The index of the object made by Rich, and -1 until Rich has run. The round trip uses it to
    // check that the copy has moved from its blank object to this one.
    int solid = -1;
};

// Copies the bytes written so far and leaves out the spare room of a growing buffer, so two
// buffers of different capacity compare equal when their records do.
std::vector<unsigned char> Bytes(IBuffer& b) { return {b.m_pData, b.m_pData + b.m_usedSize}; }

}  // namespace

TEST_F(Serial, RoundTripInEveryAlignment) {
    CInstance* source = Rich();
    // An alignment larger than a value puts padding between values, and the writer and the reader
    // must step over it alike. A disagreement would shift the fields that follow or leave the
    // position short of the end.
    for (int alignment : {1, 4, 8}) {
        Buffer_Standard buffer(16, eBuffer_Format_Grow, alignment);
        source->Serialise(&buffer);
        EXPECT_FALSE(source->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) << "the box is brought up to date first";
        // Writing and reading share one position, which stands at the end of the record after
        // Serialise.
        buffer.Seek(eBuffer_Start, 0);
        CInstance* copy = Blank();
        // The source does not have this flag, so finding it on the copy after the read shows that
        // the stream did not overwrite it.
        copy->m_Instflags |= INSTANCE_FLAG_ON_LAYER;
        const char* error = nullptr;
        ASSERT_TRUE(copy->DeSerialise(&buffer, true, &error)) << error;
        EXPECT_EQ(buffer.m_position, buffer.m_usedSize) << "everything read";

        EXPECT_EQ(copy->i_id, source->i_id);
        EXPECT_EQ(copy->m_pObject, gd::Object_Data(solid));
        // The source is already in this object's list, and each pass adds another copy, so the
        // newest one is looked for at the back.
        EXPECT_EQ(gd::Object_Data(solid)->m_Instances.back(), copy);
        EXPECT_EQ(copy->i_imagescalex, 2);
        EXPECT_EQ(copy->i_imageangle, 30);
        EXPECT_EQ(copy->i_imageindex, 1.5f);
        EXPECT_EQ(copy->i_imagealpha, 0.25f);
        EXPECT_EQ(copy->i_imageblend, 0x123456u);
        EXPECT_EQ(copy->i_depth, -40);
        EXPECT_EQ(copy->i_x, 12.5f);
        EXPECT_EQ(copy->i_xstart, 1);
        EXPECT_EQ(copy->i_yprevious, 2);
        EXPECT_EQ(copy->i_speed, 5);
        // Direction is compared with the source because the angle of (3, -4) is no round number.
        // The box below is treated the same way, as it comes from a scaled and turned sprite.
        EXPECT_EQ(copy->i_direction, source->i_direction);
        EXPECT_EQ(copy->i_friction, 0.125f);
        EXPECT_EQ(copy->i_gravitydir, 90);
        EXPECT_EQ(copy->i_vspeed, -4);
        EXPECT_EQ(copy->i_bbox.left, source->i_bbox.left);
        EXPECT_EQ(copy->i_bbox.bottom, source->i_bbox.bottom);
        EXPECT_EQ(copy->i_timer[0], 5);
        EXPECT_EQ(copy->i_timer[11], 77);
        EXPECT_EQ(copy->m_nLayerID, 9);
        EXPECT_EQ(copy->i_lastImageNumber, -1);
        // Blank starts without a path block, so the read must have made this one. The assertion
        // stops the test before the lines below would dereference null.
        ASSERT_NE(copy->pPath, nullptr);
        EXPECT_EQ(copy->pPath->i_pathindex, 4);
        EXPECT_EQ(copy->pPath->i_pathposition, 0.75f);
        EXPECT_EQ(copy->pPath->i_pathspeed, -2);
        EXPECT_EQ(copy->pPath->i_pathend, 3);
        EXPECT_EQ(copy->pPath->i_pathxstart, 100);
        EXPECT_EQ(copy->pPath->i_timelineindex, 2);
        EXPECT_EQ(copy->pPath->i_timelinespeed, 0.5f);
        ASSERT_NE(copy->FindValue("score"), nullptr);
        EXPECT_EQ(copy->FindValue("score")->val, 42);
        ASSERT_NE(copy->FindValue("title"), nullptr);
        EXPECT_STREQ(RValueText(copy->FindValue("title")), "hello");

        // Solid and managed come from the object, persistent and visible
        // from the stream; the reader's layer flag stays.
        EXPECT_TRUE(copy->m_Instflags & INSTANCE_FLAG_SOLID);
        EXPECT_TRUE(copy->m_Instflags & INSTANCE_FLAG_MANAGED);
        EXPECT_TRUE(copy->m_Instflags & INSTANCE_FLAG_PERSISTENT);
        // Both the blank object and the solid one are visible, so a cleared flag here can come
        // only from the stream.
        EXPECT_FALSE(copy->m_Instflags & INSTANCE_FLAG_VISIBLE);
        EXPECT_TRUE(copy->m_Instflags & INSTANCE_FLAG_ON_LAYER);

        // Written again, the copy gives the same bytes.
        copy->m_Instflags &= ~INSTANCE_FLAG_ON_LAYER;
        // The second write needs the same alignment, since padding is part of what is compared.
        // Comparing whole records also covers fields that have no check of their own above, such
        // as the path scale and the timeline position.
        Buffer_Standard again(16, eBuffer_Format_Grow, alignment);
        copy->Serialise(&again);
        EXPECT_EQ(Bytes(again), Bytes(buffer));
        // After the read the copy carries the source's id. It is moved away by 1000 so that the
        // two no longer share one when the next pass begins.
        copy->SetID(copy->i_id + 1000, false);
    }
}

TEST_F(Serial, PathlessRecordAndEmptyVariables) {
    CInstance* plain = Blank();
    // Alignment 1 leaves no padding, so value number n starts at byte 4 * n and the offsets below
    // can be counted out by hand.
    Buffer_Standard buffer(16, eBuffer_Format_Grow, 1);
    plain->Serialise(&buffer);
    // 44 values before the path flag, the flag 0, layer and count: 47 x 4 bytes.
    ASSERT_EQ(buffer.m_usedSize, 47u * 4);
    EXPECT_EQ(std::vector<unsigned char>(buffer.m_pData + 44 * 4, buffer.m_pData + 45 * 4),
              (std::vector<unsigned char>{0, 0, 0, 0}))
        << "path block flag 0";
    // Bytes 180 to 183. Four 0xFF bytes are -1 as a 32-bit integer in either byte order.
    EXPECT_EQ(std::vector<unsigned char>(buffer.m_pData + 45 * 4, buffer.m_pData + 46 * 4),
              (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF}))
        << "layer -1";
    EXPECT_EQ(std::vector<unsigned char>(buffer.m_pData + 46 * 4, buffer.m_pData + 47 * 4),
              (std::vector<unsigned char>{0, 0, 0, 0}))
        << "no variables";

    CInstance* reader = Blank();
    // The reader gets a path block of its own first. The record's flag of 0 means that no block
    // follows, which must not be taken as an order to remove or reset the one that is there.
    reader->SetPathIndex(6);
    reader->pPath->i_pathxstart = 3;
    buffer.Seek(eBuffer_Start, 0);
    ASSERT_TRUE(reader->DeSerialise(&buffer, false));
    EXPECT_EQ(reader->pPath->i_pathindex, 6) << "a pathless record leaves the reader's block";
    EXPECT_EQ(reader->pPath->i_pathxstart, 3);
}

TEST_F(Serial, PathPositionsAreClampedOnRead) {
    CInstance* source = Blank();
    source->SetPathIndex(1);
    source->pPath->i_pathposition = 3;  // set directly: out of range
    // The valid range runs from 0 to 1, and the two fields leave it on opposite sides: 3 has to
    // come back as 1, and -2 as 0.
    source->pPath->i_pathpositionprevious = -2;
    Buffer_Standard buffer(16, eBuffer_Format_Grow, 1);
    source->Serialise(&buffer);
    buffer.Seek(eBuffer_Start, 0);
    CInstance* copy = Blank();
    ASSERT_TRUE(copy->DeSerialise(&buffer, false));
    EXPECT_EQ(copy->pPath->i_pathposition, 1);
    EXPECT_EQ(copy->pPath->i_pathpositionprevious, 0);
}

// A saved game read from disk may be short or damaged: every cut of a good
// record, and records with impossible counts or slots, stop the read with a
// reason and change nothing.
TEST_F(Serial, ShortOrBadRecordsStopTheRead) {
    CInstance* source = Rich();
    Buffer_Standard good(16, eBuffer_Format_Grow, 1);
    source->Serialise(&good);
    const std::vector<unsigned char> bytes = Bytes(good);

    CInstance* reader = Blank();
    // A snapshot of the reader before any bad record. It is compared once after the whole loop, so
    // a field changed by a refused read would show.
    Buffer_Standard before(16, eBuffer_Format_Grow, 1);
    reader->Serialise(&before);
    // Runs from the empty record to the one that lacks its last byte. The full length is left out
    // because that record is good.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // The buffer is fixed at exactly the cut length, so reading past the end cannot grow it.
        // The bytes are copied in directly, which leaves the position at 0, and no Seek is needed.
        Buffer_Standard buffer(int(cut), eBuffer_Format_Fixed, 1);
        if (cut) std::memcpy(buffer.m_pData, bytes.data(), cut);
        const char* error = nullptr;
        EXPECT_FALSE(reader->DeSerialise(&buffer, true, &error)) << "cut at " << cut;
        ASSERT_NE(error, nullptr) << "cut at " << cut;
        EXPECT_NE(std::string(error).find("instance record"), std::string::npos) << error;
    }
    Buffer_Standard after(16, eBuffer_Format_Grow, 1);
    reader->Serialise(&after);
    EXPECT_EQ(Bytes(after), Bytes(before)) << "a refused record changes nothing";

    // The variable count follows 59 fixed values (with the path block).
    const size_t countAt = 59 * 4;
    // Each row overwrites one 32-bit word of a good record. The count lies at byte 59 * 4 = 236
    // and the first variable's slot at 240. The million is a legal number, but the few bytes left
    // could never hold that many variables, so it has to be refused before anything is sized by
    // it.
    struct {
        int32_t value;
        size_t at;
        const char* reason;
    } bad[] = {
        {-1, countAt, "negative variable count"},
        {1000000, countAt, "variable count exceeds the bytes remaining"},
        {-7, countAt + 4, "invalid variable slot"},
        {INT32_MAX, countAt + 4, "invalid variable slot"},
    };
    for (auto b : bad) {
        // Each row starts from the good bytes again, so the word it changes is the one thing wrong
        // and the reason can be matched exactly.
        std::vector<unsigned char> damaged = bytes;
        std::memcpy(&damaged[b.at], &b.value, 4);
        Buffer_Standard buffer(int(damaged.size()), eBuffer_Format_Fixed, 1);
        std::memcpy(buffer.m_pData, damaged.data(), damaged.size());
        const char* error = nullptr;
        EXPECT_FALSE(reader->DeSerialise(&buffer, true, &error)) << b.reason;
        ASSERT_NE(error, nullptr);
        EXPECT_NE(std::string(error).find(b.reason), std::string::npos) << error;
    }
    // A value whose kind word names no kind.
    std::vector<unsigned char> damaged = bytes;
    const uint32_t noKind = 0x77;
    // A variable is stored as its slot and then its value, which opens with the kind word. With
    // the count at 236 and the slot at 240, the first kind word is at 244.
    std::memcpy(&damaged[countAt + 8], &noKind, 4);
    Buffer_Standard buffer(int(damaged.size()), eBuffer_Format_Fixed, 1);
    std::memcpy(buffer.m_pData, damaged.data(), damaged.size());
    const char* error = nullptr;
    EXPECT_FALSE(reader->DeSerialise(&buffer, true, &error));
    EXPECT_STREQ(error, "instance record has a short or malformed variable value");
}

TEST_F(Serial, DumpListsTheFieldsAndSetVariables) {
    const int sprite = AddSprite(0, 0, 9, 9);
    Sprite_SetName(sprite, "spr_ball");
    const int ball = AddObject("ball", gd::OBJECT_FLAG_VISIBLE, sprite);
    CInstance* inst = Make(ball, 20.5f, 10);
    // The box is worked out before the dump, because the i_bbox lines checked below print the
    // stored fields.
    inst->Compute_BoundingBox(false);
    inst->i_timer[2] = 4;
    inst->Add("lives", 3.0, 0);
    inst->Add("pace", 2.5, 0);
    inst->Add("label", "ball", 0);
    inst->InternalGetVXVar(100999);  // an unset cell is not listed
    VXRValue odd;
    // Writing an element through the call operator turns the value into an array, so pRefArray can
    // be used two lines further down.
    odd(0) = 1.0;
    odd(1) = 2.0;
    odd.pRefArray->m_Array[1].kind = VALUE_UNSET;  // as a saved game may hold
    inst->Add("odd", odd, 0);
    kvtest::CaptureConsole console;
    inst->Dump(&console);
    const std::string& t = console.text;
    // rfind with start 0 can match only at the very beginning, so this checks that the dump opens
    // with these two lines.
    EXPECT_EQ(t.rfind("i_id                   = 100001\ni_spriteindex          = 0(spr_ball)\n", 0), 0u) << t;
    EXPECT_NE(t.find("i_x                    = 20.500000\n"), std::string::npos);
    EXPECT_NE(t.find("i_bbox.left            = 20\ni_bbox.right           = 30\n"), std::string::npos) << t;
    // The object's index follows the loader's dummy object.
    EXPECT_NE(t.find("i_objindex             = " + std::to_string(ball) + "\n"), std::string::npos) << t;
    EXPECT_NE(t.find("i_timer[2]           = 4\n"), std::string::npos);
    // A timer that was not set is still listed, with -1.
    EXPECT_NE(t.find("i_timer[11]           = -1\n"), std::string::npos);
    // Values in the readable form of the value dump: whole reals as integers,
    // others with six places, texts quoted, arrays braced with unset elements named.
    EXPECT_NE(t.find("lives = 3\n"), std::string::npos) << t;
    EXPECT_NE(t.find("pace = 2.500000\n"), std::string::npos) << t;
    EXPECT_NE(t.find("label = \"ball\"\n"), std::string::npos) << t;
    // A listed unset variable would read "name = unset". The equals sign in the pattern keeps it
    // from matching the unset element of odd, which follows a comma.
    EXPECT_EQ(t.find(" = unset"), std::string::npos);
    EXPECT_NE(t.find("odd = { 1 ,unset }\n"), std::string::npos) << t;
}
