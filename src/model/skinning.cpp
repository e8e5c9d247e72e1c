// Processor-side skinning of a mesh's positions by a skeleton's bones.

#include "model/mesh.h"
#include "model/skeleton.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace base {

void skinMesh(const Mesh* source, Skeleton* skeleton, const int* boneMap, Mesh* target) {
    if (!source || !target || source == target || !skeleton || !boneMap) return;
    const HardwareVertexBuffer* skin = source->getSkinBuffer();
    const HardwareVertexBuffer* from = source->getVertexBuffer();
    HardwareVertexBuffer* to = target->getVertexBuffer();
    // The inverse bind matrices belong to the rest pose.
    if (!skin || !from || !to || !skeleton->hasRestPose()) return;
    const VertexFormat::Attribute& weightsAt = skin->getFormat().findAttribute(SKIN_WEIGHTS);
    const VertexFormat::Attribute& indicesAt = skin->getFormat().findAttribute(SKIN_INDICES);
    const VertexFormat::Attribute& sourcePosition = from->getFormat().findAttribute(POSITION);
    const VertexFormat::Attribute& targetPosition = to->getFormat().findAttribute(POSITION);
    if (!weightsAt.type || !indicesAt.type || !sourcePosition.type || !targetPosition.type) return;

    const int groups = source->getSkinGroupCount();
    const int bones = skeleton->getBoneCount();
    const int w = std::min(source->getWeightsPerVertex(), VertexFormat::components(weightsAt.type));
    std::vector<Matrix> matrices(groups);
    for (int g = 0; g < groups; ++g) {
        const int bone = boneMap[g];
        if (bone >= 0 && bone < bones)
            matrices[g] = skeleton->getBone(bone)->getAbsoluteTransform() * skeleton->getInverseBindMatrix(bone);
    }

    const size_t count = std::min({from->getVertexCount(), to->getVertexCount(), skin->getVertexCount()});
    for (size_t v = 0; v < count; ++v) {
        // A record of w weights and w indices is 6w bytes, so with an odd w every other record's weights are not
        // aligned for a float: they are copied out
        const char* weights = (const char*)skin->getVertexAttribute(&weightsAt, v);
        const char* indices = (const char*)skin->getVertexAttribute(&indicesAt, v);
        const vec3 p(*(const vec3*)from->getVertexAttribute(&sourcePosition, v));
        vec3 out(0, 0, 0);
        for (int k = 0; k < w; ++k) {
            float weight;
            uint16_t index;
            memcpy(&weight, weights + k * sizeof(float), sizeof(weight));
            memcpy(&index, indices + k * sizeof(uint16_t), sizeof(index));
            // Weights are sorted by the exporter: the first empty one ends the list.
            if (!(weight > 0)) break;
            if (index >= groups) continue;
            out += (matrices[index] * p) * weight;
        }
        *(vec3*)to->getVertexAttribute(&targetPosition, v) = out;
    }
}

} // namespace base
