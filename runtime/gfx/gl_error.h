#pragma once
// A pending OpenGL error printed on the debug console with a caller's
// message holding one %04X for the code; true when there was one. Nothing
// without a loaded entry table. (GLErrorCheck prints the standard form.)
bool GLErrorReport(const char* format);
