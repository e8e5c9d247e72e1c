#pragma once

// Draws one landscape. Every patch gets its own vertex buffer, index buffer
// and vertex array while it exists, sharing the patch's arrays without a copy;
// the visible leaves are drawn as triangle strips, one draw call each.

#include "scene/drawable.h"

namespace base {

class Camera;
class Landscape;
struct PatchGeometry;

class TerrainDrawable : public Drawable {
public:
    // Create the drawable before the landscape's height function is set, so
    // that the root's geometry goes through its callbacks too.
    TerrainDrawable(Landscape* landscape, Material* material, bool autoLod = false);
    // The landscape must be destroyed first: its patches release their GPU
    // objects through this drawable.
    ~TerrainDrawable() override {}

    void draw(RenderState* state) override;

    // Level of detail from a camera moved into the landscape's space (by the
    // translation of this drawable's transform only).
    void updateLod(const Camera* camera, bool update, bool collect);

    void createGeometry(PatchGeometry* geometry);
    void updateGeometry(PatchGeometry* geometry);
    void destroyGeometry(PatchGeometry* geometry);

    Landscape* getLandscape() const { return m_landscape; }
    bool getAutoLod() const { return m_autoLod; }
    void setAutoLod(bool autoLod) { m_autoLod = autoLod; }

private:
    Landscape* m_landscape;
    bool m_autoLod;
};

} // namespace base
