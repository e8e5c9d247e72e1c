#pragma once

// Name of an OpenGL error code ("Invalid Enum", ...).
const char* getGLErrorString(unsigned code);

namespace base {
// Reads every pending OpenGL error and prints it with the place of the check.
// Returns the number of errors found.
int drainGLErrors(const char* file, int line);
} // namespace base

#define GL_CHECK_ERRORS() base::drainGLErrors(__FILE__, __LINE__)
