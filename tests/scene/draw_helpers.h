#pragma once
// Helpers of the tests that draw materials and drawables in a real context.
#include "output.h"
#include "gl_helpers.h"
#include "scene/material.h"
#include "scene/shader.h"
#include "scene/shadervars.h"

#include <memory>
#include <string>

namespace scenetest {

// A linked program with its two parts; the engine never deletes these itself.
struct OwnedShader {
    base::OwningShader shader;
    OwnedShader(const char* vertex, const char* fragment) : shader(base::Shader::create(vertex, fragment)) {}
    base::Shader* operator->() const { return shader.get(); }
    operator base::Shader*() const { return shader.get(); }
    std::string log() const {
        char text[4096];
        shader->getLog(text, sizeof(text));
        return text;
    }
};

} // namespace scenetest
