// Model files (".bm", XML text) through the model reader; the model is then checked and put through what a loaded
// model goes through: layout walk, animation sampling, bone maps, an animation state and processor-side skinning
#include "model_checks.h"
#include "model/animation.h"
#include "model/animationstate.h"
#include "model/skeleton.h"
#include "world/animationproperties.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    fuzz::checkEveryTable();
    // As the world subsystem does at start-up, so that "animation" elements are read as properties too
    base::registerAnimationProperties();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size);
    base::Model* model = base::loadModelData(text.c_str());
    if (!model) return 0;
    volatile unsigned sink = fuzz::checkModel(*model);

    for (int i = 0; i < model->getMeshCount(); ++i) {
        const base::Mesh* mesh = model->getMesh(i);
        if (const base::HardwareVertexBuffer* skin = mesh->getSkinBuffer()) {
            FUZZ_CHECK(skin->getVertexCount() == mesh->getVertexCount());
            if (skin->getVertexCount())
                sink = sink +
                       fuzz::touch((const unsigned char*)skin->getData(), skin->getVertexCount() * skin->getStride());
        }
        for (int m = 0; m < mesh->getMorphTargetCount(); ++m) {
            const base::MorphTarget* target = mesh->getMorphTarget(m);
            for (int k = 0; k < target->count; ++k) {
                sink = sink + target->indices[k];
                if (target->vertices) sink = sink + fuzz::bits(target->vertices[k].x);
                if (target->normals) sink = sink + fuzz::bits(target->normals[k].x);
            }
        }
    }

    for (base::Model::LayoutIterator it(model->getLayout()), end = base::Model::LayoutIterator::end(model->getLayout());
         it != end; ++it) {
        if (it->name) sink = sink + (unsigned)strlen(it->name);
        if (it->value) sink = sink + (unsigned)strlen(it->value);
    }

    for (int e = 0; e < model->getExtensionCount(); ++e) FUZZ_CHECK(model->getExtension(e) != nullptr);
    while (const auto* properties = model->getExtension<base::AnimationPropertyExtension>(0)) {
        FUZZ_CHECK(strlen(properties->name) < sizeof(properties->name));
        break;
    }

    base::Skeleton* skeleton = model->getSkeleton();
    for (int a = 0; a < model->getAnimationCount(); ++a) {
        const base::Animation* animation = model->getAnimation(a);
        for (int k = 0; k < animation->getKeySetCount(); ++k) {
            for (float frame : {-1.f, 0.f, 0.5f * animation->getFrameCount(), (float)animation->getFrameCount() + 1}) {
                Quaternion q;
                vec3 p, s;
                animation->getRotation(k, frame, 0, q);
                animation->getPosition(k, frame, 0, p);
                animation->getScale(k, frame, 0, s);
                sink = sink + fuzz::bits(q.w) + fuzz::bits(p.x) + fuzz::bits(s.x);
            }
        }
        if (skeleton) animation->getBoneMap(skeleton);
    }

    // Playing the first animation and skinning the first mesh, as a game object with this model would
    if (skeleton) {
        // The model owns its animation state and deletes it with itself.
        base::AnimationState* state = new base::AnimationState(skeleton);
        model->setAnimationState(state);
        if (model->getAnimationCount()) state->play(model->getAnimation(0));
        state->update(0.25f);
        model->updateSkinning();
    }
    delete model;
    return 0;
}
