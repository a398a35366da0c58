#pragma once
// The debugger's inspection commands: instances by id (7), script objects
// by address (8), arrays by address (12), data structures by handle (13),
// buffers by page (16), pokes into data structures (17), textures and
// surfaces as pixels (18) and flex-panel nodes as their structs (22).
//
//  I1. An address from the client is used only when the collector's slot
//      table holds a live object at it (of a kind below 30), or a live
//      array's proxy points at it; nothing is read through it before that.
//  I2. A poke names its structure by kind and handle and its slot by index
//      (column and row for a grid), each checked against the structure's
//      own bounds: nothing is written through an address from the client.
//  I3. Anything absent or invalid is answered with the command's absent form
//      and the rest of the request is still served.
class DbgReader;
class DbgWriter;

void Debug_GetInstances(DbgReader& request, DbgWriter& reply);
void Debug_GetJSInstances(DbgReader& request, DbgWriter& reply);
void Debug_GetArrays(DbgReader& request, DbgWriter& reply);
void Debug_GetBuffers(DbgReader& request, DbgWriter& reply);
// Data structures by kind and handle (13), paged by 50 entries (a grid by
// column, or whole up to 400 cells).
void Debug_GetStructures(DbgReader& request, DbgWriter& reply);
// A string or real into a structure's slot (17): u32 1 stored, else 0.
void Debug_PokeStructure(DbgReader& request, DbgWriter& reply);
// Uploaded textures (by texture or surface id) read back whole, 4 bytes a
// pixel (18); s32 -1 for anything else, and for every entry when served on
// the background thread (no graphics context there).
void Debug_GetTextures(DbgReader& request, DbgWriter& reply);
// Flex-panel nodes by id as their structs' variables (22, batch only).
void Debug_GetFlexPanelNodeData(DbgReader& request, DbgWriter& reply);

namespace VM {
// A structure's size and the number of entries the window from start sends
// (up to 50; a negative start becomes 0 and sends the whole structure only
// when it holds at most 50); start comes back as the window's first entry.
int WriteDSSizeCount(DbgWriter& w, int size, int& start);
// The structure records of command 13 (an absent handle: u32 0xFFFFFFFF).
void GetDSList(DbgWriter& w, int handle, int start);
void GetDSMap(DbgWriter& w, int handle, int start);
void GetDSStack(DbgWriter& w, int handle, int start);
void GetDSQueue(DbgWriter& w, int handle, int start);
void GetDSPriority(DbgWriter& w, int handle, int start);
void GetDSGrid(DbgWriter& w, int handle, int startColumn);
}  // namespace VM
