#pragma once
// OpenGL 2.1 with the framebuffer-object entry points, as libGL exports them.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
