#pragma once
// The buffer built-ins: two runs of the Buffers family (whose order is in
// runtime/run/builtin_registry_init.cpp). Creates the buffer locks, then
// registers buffer_create .. buffer_load_partial ...
void InitBufferFileFunctions();
// ... and, after the asynchronous rows (runtime/async/buffer_async.h),
// buffer_copy .. buffer_decompress.
void InitBufferDataFunctions();
