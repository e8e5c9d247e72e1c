/*
 * Answers a shader's request for an automatic variable with a type, a size and a pointer to the
 * value. The setters store the inputs and clear bits in m_valid; getValue returns inputs directly
 * and sends matrix products and inverses through deriveMatrix, which recomputes one only if its
 * bit is clear. The setters can come in different orders, but a later one may change or free what
 * an earlier pointer from getValue refers to, so values should be uploaded before inputs change
 * again.
 */
#include "scene/autovariables.h"
#include "opengl.h"
#include "scene/camera.h"
#include <cassert>

namespace base {

namespace {

// Stands in while no custom vector is set, so getValue can take an address without testing for
// null.
const vec4 zeroCustom;

// Indexed by Id, so the order must match the enum exactly; a new id needs its name at the same
// position.
const char* const names[AutoVariableSource::COUNT] = {
    "time",
    "frame_time",
    "model_matrix",
    "view_matrix",
    "projection_matrix",
    "modelview_matrix",
    "viewprojection_matrix",
    "modelviewprojection_matrix",
    "inverse_model_matrix",
    "inverse_view_matrix",
    "inverse_projection_matrix",
    "inverse_modelview_matrix",
    "inverse_viewprojection_matrix",
    "inverse_modelviewprojection_matrix",
    "viewport_size",
    "far_clip",
    "near_clip",
    "camera_position",
    "camera_direction",
    "skin_matrices",
    "custom",
};

// A singular matrix leaves the target as it was.
inline void invertInto(Matrix& target, const Matrix& m) { invertMatrix(m, target); }

} // namespace

AutoVariableSource::AutoVariableSource() : m_custom(&zeroCustom) {}

// Only the owned array is deleted, because m_skin may point at the caller's matrices.
AutoVariableSource::~AutoVariableSource() { delete[] m_ownedSkin; }

// The cast turns negative ids into large numbers, so one comparison rejects both ends: -1 becomes
// 4294967295.
const char* AutoVariableSource::getName(int id) { return (unsigned)id < COUNT ? names[id] : nullptr; }

// size is the number of floats in one element and count the number of elements; only skin matrices
// set a count other than 1. Nothing is copied.
int AutoVariableSource::getValue(int id, int& size, int& count, const void*& data) {
    if ((unsigned)id >= COUNT) return NONE;
    count = 1;
    switch (id) {
    case TIME:
        size = 1;
        data = &m_time;
        return FLOAT;
    case FRAME_TIME:
        size = 1;
        data = &m_frameTime;
        return FLOAT;
    case MODEL_MATRIX:
        size = 16;
        data = m_model.m;
        return MATRIX;
    case VIEW_MATRIX:
        size = 16;
        data = m_view.m;
        return MATRIX;
    case PROJECTION_MATRIX:
        size = 16;
        data = m_projection.m;
        return MATRIX;
    case VIEWPORT_SIZE:
        size = 4;
        data = m_viewport;
        return FLOAT;
    case FAR_CLIP:
        size = 1;
        data = &m_far;
        return FLOAT;
    case NEAR_CLIP:
        size = 1;
        data = &m_near;
        return FLOAT;
    case CAMERA_POSITION:
        size = 3;
        data = &m_cameraPosition.x;
        return FLOAT;
    case CAMERA_DIRECTION:
        size = 3;
        data = &m_cameraDirection.x;
        return FLOAT;
    case SKIN_MATRICES:
        size = 16;
        count = m_skinCount;
        data = m_skin;
        return MATRIX;
    case CUSTOM:
        size = 4;
        data = &m_custom->x;
        return FLOAT;
    default: // the derived matrices
        size = 16;
        data = deriveMatrix(id).m;
        return MATRIX;
    }
}

// The unsigned difference checks both ends of the range: id 4 wraps to a huge value and id 14
// gives 9, above the limit of 8. The reference is to the cached matrix itself, so writing through
// it would alter later results.
Matrix& AutoVariableSource::deriveMatrix(int id) {
    if ((unsigned)(id - MODELVIEW_MATRIX) > INVERSE_MODELVIEWPROJECTION_MATRIX - MODELVIEW_MATRIX) {
        assert(false);
        return m_modelView;
    }
    // The old state is saved before the bit is set, since the cases below decide by it whether to
    // compute.
    const bool valid = m_valid & (1u << id);
    m_valid |= 1u << id;
    switch (id) {
    case MODELVIEW_MATRIX:
        if (!valid) m_modelView = m_view * m_model;
        return m_modelView;
    case VIEWPROJECTION_MATRIX:
        if (!valid) m_viewProjection = m_projection * m_view;
        return m_viewProjection;
    case MODELVIEWPROJECTION_MATRIX:
        if (!valid) m_modelViewProjection = m_projection * m_view * m_model;
        return m_modelViewProjection;
    case INVERSE_MODEL_MATRIX:
        if (!valid) m_inverseModel.inverseRigid(m_model);
        return m_inverseModel;
    case INVERSE_VIEW_MATRIX:
        if (!valid) m_inverseView.inverseRigid(m_view);
        return m_inverseView;
    case INVERSE_PROJECTION_MATRIX:
        if (!valid) invertInto(m_inverseProjection, m_projection);
        return m_inverseProjection;
    case INVERSE_MODELVIEW_MATRIX:
        // Goes through deriveMatrix so that the product is cached too: asking for id 11 with
        // nothing valid sets bits 11 and 5.
        if (!valid) m_inverseModelView.inverseRigid(deriveMatrix(MODELVIEW_MATRIX));
        return m_inverseModelView;
    case INVERSE_VIEWPROJECTION_MATRIX:
        if (!valid) invertInto(m_inverseViewProjection, deriveMatrix(VIEWPROJECTION_MATRIX));
        return m_inverseViewProjection;
    default: // INVERSE_MODELVIEWPROJECTION_MATRIX
        if (!valid) invertInto(m_inverseModelViewProjection, deriveMatrix(MODELVIEWPROJECTION_MATRIX));
        return m_inverseModelViewProjection;
    }
}

void AutoVariableSource::setTime(float time, float frameTime) {
    m_time = time;
    m_frameTime = frameTime;
}

void AutoVariableSource::setCamera(Camera* camera) {
    m_projection = camera->getProjectionMatrix();
    m_view = camera->getViewMatrix();
    m_near = camera->getNear();
    m_far = camera->getFar();
    // View and projection feed nearly every derived matrix, so all bits are cleared, including
    // that of the inverse model matrix, which is simply computed again on request.
    m_valid = 0;
    m_cameraDirection = camera->getZAxis();
    m_cameraPosition = camera->getPosition();
    // Preset with the previous size, which therefore survives if the query fails and writes
    // nothing.
    GLint viewport[4] = {0, 0, (GLint)m_viewport[0], (GLint)m_viewport[1]};
    glGetIntegerv(GL_VIEWPORT, viewport);
    m_viewport[0] = (float)viewport[2];
    m_viewport[1] = (float)viewport[3];
    // Uses the width just stored, so the order matters: 1280 gives 0.00078125.
    m_viewport[2] = 1.f / m_viewport[0];
    m_viewport[3] = 1.f / m_viewport[1];
}

void AutoVariableSource::setModelMatrix(const Matrix& model) {
    m_model = model;
    // Clears ids 5, 7, 8, 11 and 13. Products of view and projection alone stay cached across the
    // objects drawn with one camera.
    m_valid &= ~MODEL_DEPENDENT;
}

void AutoVariableSource::setSkinMatrices(int count, const Matrix* matrices, const int* indices) {
    m_skinCount = count;
    if (!indices) {
        m_skin = matrices;
        return;
    }
    // The owned array only grows: after 40 matrices, 30 reuse it and 60 replace it, which
    // invalidates pointers into the old one.
    if (m_skinCapacity < count) {
        delete[] m_ownedSkin;
        m_ownedSkin = new Matrix[count];
        m_skinCapacity = count;
    }
    // Indices {4, 0} put matrices[4] in slot 0 and matrices[0] in slot 1. They are not
    // range-checked, and there must be count of them.
    for (int i = 0; i < count; ++i) m_ownedSkin[i] = matrices[indices[i]];
    m_skin = m_ownedSkin;
}

// The vector has to outlive its use here; pass null before it goes away.
void AutoVariableSource::setCustom(const vec4* value) { m_custom = value ? value : &zeroCustom; }

} // namespace base
