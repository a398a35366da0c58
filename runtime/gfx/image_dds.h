#pragma once
// DDS files: the header is checked and the compressed payload handed on as
// it is (DXT5 gives texture format 5, DX10 with BC7 format 16, the code
// 0xFFFFFFFF format 17).
#include <cstdint>

// True when the header is accepted: the block holds the whole header, the
// header size is 124, the pixel-format size 32 and its flags exactly 4, the
// code is known, the size allowed, and for formats 5 and 16 every mip level
// (a mip count of 0 counts as 1) lies inside the payload. A DX10 header with
// another format keeps *format as it was. The two reserved words are reported
// for the code 0xFFFFFFFF when asked.
bool ReadDDSFileHeader(const void* data, int length, int* width, int* height, int* mipCount, int* format,
                       bool flag = false, uint32_t* reserved1 = nullptr, uint32_t* reserved2 = nullptr);
// A copy of the payload (after byte 128, or 148 with DX10) in a new block
// (FreeDDSFile it); null when the block is no longer than its header.
void* ReadDDSFile(const void* data, int length, int* width = nullptr, int* height = nullptr);
void FreeDDSFile(void* payload);
// Bytes of one level of a block-compressed (16 bytes per 4 x 4 block) image.
int64_t DDSLevelBytes(int64_t width, int64_t height);
