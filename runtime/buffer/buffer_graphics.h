#pragma once
// What buffers need of the graphics back end: surface pixels and vertex
// buffer data. The graphics back end installs
// these hooks at start-up; while a hook is null, no surface and no vertex
// buffer exists (tests install fakes).
#include <cstdint>

struct SBufferSurface {
    int width = 0;  // pixels
    int height = 0;
    int colourTexture = -1;  // texture index, -1 none
    int depthTexture = -1;
};

struct SBufferVertexBuffer {
    const unsigned char* data = nullptr;
    int vertexCount = 0;
    bool frozen = false;
    int formatId = -1;  // -1 none
};

struct SBufferGraphicsServices {
    // False when the surface id is not live.
    bool (*surfaceGet)(int surface, SBufferSurface* out) = nullptr;
    // Format number of a texture (6 rgba8unorm ... 15 rgba32float), -1 when
    // there is no such texture.
    int (*textureFormat)(int texture) = nullptr;
    // New memory-manager blocks (the caller frees them) of a rectangle's pixel
    // rows, or of a depth texture's values; null when they cannot be had.
    unsigned char* (*grabRect)(int texture, int x, int y, int width, int height) = nullptr;
    unsigned char* (*grabDepth)(int texture) = nullptr;
    void (*setRect)(const unsigned char* bytes, int texture, int x, int y, int width, int height) = nullptr;
    bool (*setDepth)(const unsigned char* bytes, int texture) = nullptr;
    // Removes the texture's pending-clear mark.
    void (*clearPendingClear)(int texture) = nullptr;
    // False when the index names no vertex buffer.
    bool (*vertexBufferGet)(int index, SBufferVertexBuffer* out) = nullptr;
    // Bytes per vertex of a vertex format, -1 for an unknown id.
    int (*vertexFormatStride)(int formatId) = nullptr;
};
extern SBufferGraphicsServices g_BufferGraphics;

// Bytes per pixel of a surface texture format (1 for unknown formats).
int BufferSurfaceBytesPerPixel(int format);
// Script name of a surface format ("surface_rgba8unorm" for 6,
// "surface_r16float" .. "surface_rgba32float" for 9 to 15), else
// "surface_unknown".
const char* BufferSurfaceFormatName(int format);
