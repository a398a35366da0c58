#pragma once
// The gpu_ built-ins: render and sampler states of the state manager set and
// read by scripts, the state stack, state maps, the scissor rectangle,
// sprite culling and the depth of two-dimensional drawing. Setters only
// record values; the manager applies them at the next batch flush.

// Blend equation: script value -> stored state value and back.
unsigned BlendEquationToState(int script);
int BlendEquationFromState(unsigned stored);
// The gpu_set_* .. gpu_get_scissor rows of the 3D group, in order.
void InitGpuStateFunctions();
