#pragma once
// The primitive built-ins: untextured shapes in the draw colour (or colours
// of their own, each with the draw alpha), the circle precision, paths, and
// primitives built vertex by vertex. Each reads its arguments and calls one
// drawing operation of the back end.
#include "runtime/script/call/registry.h"

void F_DrawPoint(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawPointColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawLine(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawLineColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawLineWidth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawLineWidthColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawRectangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawRectangleColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawRoundrect(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawRoundrectExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawRoundrectColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawRoundrectColorExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawTriangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawTriangleColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawCircle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawCircleColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawEllipse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawEllipseColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawArrow(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawButton(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawHealthbar(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A line strip in the draw colour along the path, about one point per 4
// pixels; relative paths start at (x, y).
void F_DrawPath(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawSetCirclePrecision(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawGetCirclePrecision(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawPrimitiveBegin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawPrimitiveBeginTexture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawPrimitiveEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawVertex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawVertexColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawVertexTexture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawVertexTextureColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
