#pragma once
// System GL declarations for the filter sources. Include only from .cpp files
// of this folder: JUCE's GL header refuses to share a translation unit with
// <GL/gl.h>, so no public header of the filters names a GL type.
#ifndef GL_GLEXT_PROTOTYPES
 #define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
