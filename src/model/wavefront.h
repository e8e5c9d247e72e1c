#pragma once

// Wavefront OBJ models: positions, normals, texture coordinates, polygon faces
// (as fans), groups and material names. Every group or material change starts
// a new mesh. Material libraries are not read.

namespace base {

class Model;
class Mesh;

// Null when the text holds no faces or has a malformed "v" statement.
Model* readWavefront(const char* text);
Model* loadWavefront(const char* path);

bool writeWavefront(const Model* model, const char* path);
bool writeWavefront(const Mesh* mesh, const char* path);

} // namespace base
