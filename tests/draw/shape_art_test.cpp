// Sprite art drawn by kvpack from shape lists: coverage inside, outside and
// on the antialiased edge of each kind of shape, strokes, the frames a shape
// belongs to, colours in both text forms laid over one another, and the
// problems that name the shape at fault.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "tests/support/kvpack_test_support.h"
#include "tools/kvpack/shape_art.h"

namespace {

// The result of one DrawShapes call. Pixels are four bytes each in the order red, green, blue,
// alpha, row by row from the top; At does not check its coordinates.
struct Canvas {
    int w, h;
    std::vector<uint8_t> rgba;
    std::string problem;
    bool ok;
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
    int Alpha(int x, int y) const { return At(x, y)[3]; }
};

// The canvas starts fully clear, so any alpha found later was put there by a shape. The parsed
// list is released before returning, and a failure is kept in ok and problem for the test to
// judge.
Canvas Draw(const std::string& shapes, int frame = 0, int w = 16, int h = 16) {
    Canvas c{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 0), {}, false};
    json_object* list = json_tokener_parse(shapes.c_str());
    c.ok = kvpack::DrawShapes(list, frame, w, h, c.rgba, &c.problem);
    json_object_put(list);
    return c;
}

TEST(ShapeArt, EachKindCoversItsInsideWithAntialiasedEdges) {
    // The edge pixels are chosen by geometry. For the circle, pixel (13, 5) reaches from 5.4 to
    // 6.7 away from the centre, so radius 6 cuts it. For the rounded corner centred on (6, 6),
    // pixel (2, 2) starts 4.24 away, beyond radius 4, and stays clear, while (3, 3) is cut. The
    // line of width 3 covers y from 6.5 to 9.5, which is half of row 9.
    struct Case {
        const char* shape;
        int inX, inY, outX, outY, edgeX, edgeY;  // a pixel inside, outside and cut by the edge
    } cases[] = {
        {R"({"circle": [8, 8, 6], "fill": "#FF0000"})", 8, 8, 0, 0, 13, 5},
        {R"({"rect": [2, 2, 12, 12], "radius": 4, "fill": "#FF0000"})", 8, 8, 2, 2, 3, 3},
        {R"({"rect": [2.5, 2, 10, 10], "fill": "#FF0000"})", 8, 8, 1, 8, 2, 8},
        {R"({"polygon": [[0, 0], [16, 0], [0, 16]], "fill": "#FF0000"})", 3, 3, 12, 12, 7, 8},
        {R"({"arc": [8, 8, 8, 0, 90], "fill": "#FF0000"})", 11, 4, 4, 11, 12, 1},
        {R"({"line": [[0, 8], [16, 8]], "stroke": "#FF0000", "width": 3})", 5, 7, 5, 3, 5, 9},
    };
    for (const Case& c : cases) {
        const Canvas k = Draw(std::string("[") + c.shape + "]");
        ASSERT_TRUE(k.ok) << c.shape << ": " << k.problem;
        EXPECT_EQ(k.Alpha(c.inX, c.inY), 255) << c.shape;
        EXPECT_EQ(k.At(c.inX, c.inY)[0], 255) << c.shape;
        EXPECT_EQ(k.Alpha(c.outX, c.outY), 0) << c.shape;
        // An edge pixel only has to be partly covered; the exact value is left open, so a change
        // in sampling does not break the test.
        EXPECT_GT(k.Alpha(c.edgeX, c.edgeY), 0) << c.shape;
        EXPECT_LT(k.Alpha(c.edgeX, c.edgeY), 255) << c.shape;
    }
}

TEST(ShapeArt, StrokesFramesAndColoursLaidOver) {
    // A stroked ring: its middle is clear, its outline is drawn.
    const Canvas ring = Draw(R"([{"circle": [8, 8, 6], "stroke": "#FFFFFF", "width": 2}])");
    // The stroke is centred on the outline: radius 6 with width 2 covers distances 5 to 7. Pixel
    // (8, 2) lies between 5 and 6.1 from the centre and is therefore fully covered.
    EXPECT_EQ(ring.Alpha(8, 8), 0);
    EXPECT_EQ(ring.Alpha(8, 2), 255);
    // A stroked arc: only its sweep (counter-clockwise from the right).
    const Canvas arc = Draw(R"([{"arc": [8, 8, 6, 0, 90], "stroke": "#FFFFFF", "width": 2}])");
    EXPECT_EQ(arc.Alpha(8, 2), 255) << "at 90 degrees, the top";
    // This pixel is at the same distance from the centre as the ring, so only the sweep keeps it
    // clear.
    EXPECT_EQ(arc.Alpha(8, 13), 0) << "the bottom is outside the sweep";

    const char* two = R"([{"rect": [0, 0, 16, 16], "fill": "#0000FF", "frames": [1]},
                          {"rect": [0, 0, 16, 16], "fill": "#8000FF00"}])";
    // The blue shape is listed for frame 1 only, while the green one names no frames and is drawn
    // in both.
    const Canvas f0 = Draw(two, 0), f1 = Draw(two, 1);
    // Green stays at 255 under an alpha of 128: colours are stored without being multiplied by
    // their alpha.
    EXPECT_EQ(f0.At(4, 4)[1], 255) << "#AARRGGBB: green";
    EXPECT_EQ(f0.Alpha(4, 4), 128) << "at half alpha";
    EXPECT_EQ(f1.Alpha(4, 4), 255) << "over the opaque blue of frame 1";
    // Green at alpha 128 over opaque blue leaves 255 * 127 / 255 = 127 of the blue and adds 128 of
    // green.
    EXPECT_EQ(f1.At(4, 4)[2], 127);
    EXPECT_EQ(f1.At(4, 4)[1], 128);

    uint8_t c[4];
    ASSERT_TRUE(kvpack::ParseArtColour("#102030", c));
    EXPECT_EQ((std::vector<int>{c[0], c[1], c[2], c[3]}), (std::vector<int>{0x10, 0x20, 0x30, 255}));
    // In turn: no leading hash, five digits, digits that are not hexadecimal, and seven digits.
    for (const char* bad : {"102030", "#12345", "#GG0000", "#1020304"}) EXPECT_FALSE(kvpack::ParseArtColour(bad, c)) << bad;
}

TEST(ShapeArt, ProblemsNameTheShape) {
    // Shapes are counted from 0, so the fault in the second one names shape 1. A circle with two
    // numbers counts as having no usable kind. An unknown key is reported even where something
    // else is missing too, as with "star", and also where the rest of the shape is valid, as with
    // "strok".
    struct Case {
        const char* shapes;
        const char* problem;
    } cases[] = {
        {R"([{"circle": [8, 8, 6], "fill": "#FF0000"}, {"circle": [8, 8], "fill": "#FF0000"}])", "shape 1 needs one of"},
        {R"([{"star": [1, 2]}])", "shape 0: unknown key \"star\""},
        {R"([{"fill": "#FF0000"}])", "shape 0 needs one of"},
        {R"([{"circle": [8, 8, 6]}])", "shape 0 has neither fill nor stroke"},
        {R"([{"circle": [8, 8, 6], "fill": "red"}])", "shape 0: \"fill\" is not a colour"},
        {R"([{"line": [[0, 0], [4, 4]], "fill": "#FF0000"}])", "shape 0: a line has no fill"},
        {R"({"circle": [8, 8, 6]})", "\"shapes\" is not a list"},
        {R"([{"circle": [8, 8, 6], "fill": "#FF0000", "strok": "#FF0000"}])", "shape 0: unknown key \"strok\""},
    };
    for (const Case& c : cases) {
        const Canvas k = Draw(c.shapes);
        EXPECT_FALSE(k.ok) << c.shapes;
        // A search anchored at position 0 tests for a prefix, so the rest of the message may
        // change freely.
        EXPECT_EQ(k.problem.rfind(c.problem, 0), 0u) << k.problem;
    }
    // Through the manifest, naming the sprite entry too.
    const std::vector<std::string> problems = kvtest::ManifestProblems(
        R"({"sprites": [{"name": "sp_x", "generate": {"width": 4, "height": 4, "shapes": [{"circle": [1, 1, 1]}]}}]})");
    // One bad shape gives one problem, not a second one for the sprite that holds it.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind("sprites[0]", 0), 0u) << problems[0];
    EXPECT_NE(problems[0].find("shape 0 has neither fill nor stroke"), std::string::npos) << problems[0];
}

}  // namespace
