// Word wrap with links over any text, width and label flag, under a measure
// with uneven widths and kerning: no crash, no hang, always a line, the rows
// joined as long as the processed text (the text itself without labels),
// starts that grow, and every link piece inside its row.
#include <cstdint>
#include <string>

#include "app/text/text_layout.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Measured with the pen, or (additive) by summing advances.
class UnevenMeasure final : public tavrin::text::Measure {
public:
    explicit UnevenMeasure(bool additive) : additive_(additive) {}
    void Add(Pen& pen, char32_t c) override {
        pen.total += Advance(pen.prev, c);
        pen.prev = int(c);
    }
    int Width(const Pen& pen) const override { return pen.total; }
    bool Additive() const override { return additive_; }
    int Advance(int prev, char32_t c) override { return int(c % 5) - (prev == int('V') && c == U'A' ? 2 : 0); }

private:
    bool additive_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::Input in(data, size);
    const uint8_t flags = in.Byte();
    const double width = double(int8_t(in.Byte()));
    const std::u32string text = tavrin::text::FromUtf8(in.Rest());
    UnevenMeasure measure(flags & 2);
    const bool labels = flags & 1;
    const tavrin::text::Wrapped w = tavrin::text::WrapText(text, width, labels, measure);
    KV_FUZZ_CHECK(!w.lines.empty());
    size_t joined = 0;
    int64_t start = -1;
    for (const tavrin::text::WrappedLine& l : w.lines) {
        KV_FUZZ_CHECK(l.start > start || (start == -1 && l.start == 0));
        start = l.start;
        joined += l.text.size();
    }
    if (!labels) KV_FUZZ_CHECK(joined == text.size());
    KV_FUZZ_CHECK(joined <= text.size());
    for (const tavrin::text::LinkPiece& p : w.pieces) {
        KV_FUZZ_CHECK(p.line >= 0 && size_t(p.line) < w.lines.size());
        KV_FUZZ_CHECK(p.start >= 1 && p.start <= p.end);
        KV_FUZZ_CHECK(p.end <= int64_t(w.lines[size_t(p.line)].text.size()) + 1);
    }
    return 0;
}
