#pragma once
// Registers the buffer built-ins and creates the buffer locks (start-up).
void InitBufferFunctions();
