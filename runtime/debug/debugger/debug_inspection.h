#pragma once
// The debugger's inspection commands: instances by id (7), script objects
// by address (8), arrays by address (12), data structures by handle (13) and
// buffers by page (16).
//
//  I1. An address from the client is used only when the collector's slot
//      table holds a live object at it (of a kind below 30), or a live
//      array's proxy points at it; nothing is read through it before that.
//  I2. Anything absent or invalid is answered with the command's absent form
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
