#pragma once

// A registry over a scratch data folder for the targets that read resource
// files: the input is written into the folder beside a few shader sources,
// materials and resource files that inputs may name, and the folder is
// mounted as the game mounts its data.
#include "fuzz_gl.h"
#include "resources/resources.h"

#include <memory>
#include <string>

namespace fuzz {

inline const char* const quadVertex = "#version 330 core\nin vec2 vertex;\nin vec2 texCoord;\nout vec2 uv;\n"
                                      "void main() { uv = texCoord; gl_Position = vec4(vertex, 0.0, 1.0); }\n";
inline const char* const tintFragment =
    "#version 330 core\nuniform vec3 colour;\nuniform sampler2D image;\nin vec2 uv;\nout vec4 buf0;\n"
    "void main() {\n#ifdef OPAQUE\n float a = 1.0;\n#else\n float a = 0.0;\n#endif\n"
    " buf0 = vec4(colour.rg, texture(image, uv).r, a);\n}\n";
inline const char* const bothStages = "#version 330 core\nuniform mat4 transform;\n#pragma vertex_shader\nin vec3 vertex;\n"
                                      "void main() { gl_Position = transform * vec4(vertex, 1.0); }\n"
                                      "#pragma fragment_shader\nuniform vec4 colour;\nout vec4 buf0;\n"
                                      "void main() { buf0 = colour; }\n";

// Writes the fixed files once and opens the context.
inline void prepareDataFolder() {
    openGLContext();
    const std::string files[][2] = {
        {"data/quad.vert", quadVertex},
        {"data/tint.frag", tintFragment},
        {"data/flat.glsl", bothStages},
        {"data/base.mat", "<material><shader file='flat.glsl'/><variable name='colour' type='vec4' value='1 0 0 1'/>"
                          "</material>"},
        {"data/particle.mat", "<material><shader file='flat.glsl'/><blend mode='add'/></material>"},
        {"data/shared.xml", "<resources><shared name='globals'><variable name='tint' type='vec4' value='1 1 1 1'/>"
                            "</shared><material name='lit' extend='base.mat'/></resources>"},
        {"data/sub/inner.xml", "<resources><include file='more.xml'/><compositor name='clear'>"
                               "<buffer name='b' size='1.0' format='RGBA8'/><pass type='clear' target='b'/>"
                               "<output name='b'/></compositor></resources>"},
        {"data/sub/more.xml", "<resources><material name='more'/></resources>"},
    };
    for (const auto& f : files) writeScratch(f[0], f[1].data(), f[1].size());
}

// A fresh registry with the input written under name first, so that the
// mounted folder lists it.
inline std::unique_ptr<base::Resources> registryWith(const std::string& name, const void* data, size_t size) {
    writeScratch("data/" + name, data, size);
    auto resources = std::make_unique<base::Resources>();
    resources->addPath((scratchFolder() + "/data").c_str(), true, nullptr);
    return resources;
}

} // namespace fuzz
