#pragma once
// Text layout and drawing with the current font and alignment: UTF-8 text
// split into lines (with word wrap), measured and drawn line by line.
// Main thread only; the text state is global, not per instance.
#include <cstdint>
#include <vector>

#include "runtime/draw/font/font.h"

namespace Graphics_Text {
extern int fontid;        // current font index; -1 the default font
extern int halign;        // 0 left, 1 centre, 2 right
extern int valign;        // 0 top, 1 middle, 2 bottom
extern CFontKV* thefont;  // the font the text routines are using
extern CFontKV* deffont;  // the built-in default font, made on first need
}  // namespace Graphics_Text

// The initial draw colour games start with (0xBBGGRR with the draw alpha on top).
extern uint32_t g_InitialDrawColor;

struct TStringNode {
    uint32_t* text = nullptr;  // into the list's buffer, ended by 0
    float x = 0.0f, y = 0.0f;
    float spaceExtra = 0.0f;  // extra width per space
    float width = 0.0f;
    bool lastOfParagraph = false;
    int wordCount = 0;
};

// The lines of a text: nodes in order over one buffer of characters.
struct TStringList {
    std::vector<TStringNode> nodes;
    std::vector<uint32_t> buffer;
    int Count() const { return int(nodes.size()); }
    void Clear() {
        nodes.clear();
        buffer.clear();
    }
};

void MakeDefaultFont();
CFontKV* SetFont();
void GR_Text_Set_Font(int index);
int GR_Text_Get_Font();
int GR_Text_Set_HAlign(int align);
int GR_Text_Set_VAlign(int align);
int GR_Text_Get_HAlign();
int GR_Text_Get_VAlign();
bool IsBreakableCharacter(uint32_t ch);
// Splits with the font in use; w < 0: no wrapping.
void Split_TextBlock(const char* text, int w, TStringList& list);
int MaxCharsToFitWidth(const uint32_t* text, int count, float width, CFontKV* font, float spacing, float* out);

int GR_Text_Width(const char* text, int separation, int w, float spacing);
int GR_Text_Height(const char* text, int separation, int w);
void GR_Text_Draw(float x, float y, const char* text, int separation, int w);
void GR_Text_Draw_Transformed(float x, float y, const char* text, int separation, int w, float xs, float ys,
                              float angle);
void GR_Text_Draw_Color(float x, float y, const char* text, int separation, int w, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha);
void GR_Text_Draw_Transformed_Color(float x, float y, const char* text, int separation, int w, float xs, float ys,
                                    float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
// Game end and restart: font -1, alignments 0, the initial draw colour and alpha.
void GR_Text_ResetToDefault();
// At shutdown: the default font deleted, then the resets.
void FINALIZE_Graphics_Text();
