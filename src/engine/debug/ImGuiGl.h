#pragma once
// The OpenGL declarations Dear ImGui's OpenGL 3 backend is compiled against: the system's headers
// with prototypes, as the rest of the engine uses them (no loader of its own).
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
