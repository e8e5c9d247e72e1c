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
    base::Shader* shader;
    OwnedShader(const char* vertex, const char* fragment) : shader(base::Shader::create(vertex, fragment)) {}
    ~OwnedShader() {
        if (base::Shader::current() == shader) base::Shader().use();
        for (base::ShaderPart* part : shader->getParts()) delete part;
        delete shader;
    }
    OwnedShader(const OwnedShader&) = delete;
    OwnedShader& operator=(const OwnedShader&) = delete;
    base::Shader* operator->() const { return shader; }
    operator base::Shader*() const { return shader; }
    std::string log() const {
        char text[4096];
        shader->getLog(text, sizeof(text));
        return text;
    }
};

} // namespace scenetest
