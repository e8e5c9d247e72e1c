#pragma once
// A drawable that draws nothing: it records what the render queue handed it
// and counts its own destruction.
#include "scene/autovariables.h"
#include "scene/drawable.h"
#include "scene/renderqueue.h"

#include <string>
#include <vector>

namespace scenetest {

struct FakeDrawable : base::Drawable {
    struct Call {
        const FakeDrawable* drawable;
        vec3 modelTranslation; // of the model matrix the source held at draw time
        vec4 custom;
    };

    std::string name;
    std::vector<Call>* calls = nullptr;
    int* deleted = nullptr;

    explicit FakeDrawable(std::string name = "", std::vector<Call>* calls = nullptr, int* deleted = nullptr)
        : name(std::move(name)), calls(calls), deleted(deleted) {}
    ~FakeDrawable() override {
        if (deleted) ++*deleted;
    }

    void draw(base::RenderState* state) override {
        if (!calls) return;
        base::AutoVariableSource* source = state->getAutoVariableSource();
        int size = 0, count = 0;
        const void* data = nullptr;
        source->getValue(base::AutoVariableSource::MODEL_MATRIX, size, count, data);
        const float* m = static_cast<const float*>(data);
        source->getValue(base::AutoVariableSource::CUSTOM, size, count, data);
        const float* c = static_cast<const float*>(data);
        calls->push_back(Call{this, vec3(m[12], m[13], m[14]), vec4(c[0], c[1], c[2], c[3])});
    }

    // Places the drawable by its own matrix
    FakeDrawable& at(const vec3& position) {
        getTransform()->setTranslation(position);
        return *this;
    }
};

} // namespace scenetest
