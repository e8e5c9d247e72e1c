#pragma once

// Values of the automatic shader variables: matrices, time, camera values,
// skin matrices and the per-drawable custom vector. The render state feeds the
// inputs; derived products and inverses are computed only when a shader asks
// for them and cached until an input they depend on changes.

#include "maths.h"

namespace base {

class Camera;

class AutoVariableSource {
public:
    enum Id {
        TIME,
        FRAME_TIME,
        MODEL_MATRIX,
        VIEW_MATRIX,
        PROJECTION_MATRIX,
        MODELVIEW_MATRIX,
        VIEWPROJECTION_MATRIX,
        MODELVIEWPROJECTION_MATRIX,
        INVERSE_MODEL_MATRIX,
        INVERSE_VIEW_MATRIX,
        INVERSE_PROJECTION_MATRIX,
        INVERSE_MODELVIEW_MATRIX,
        INVERSE_VIEWPROJECTION_MATRIX,
        INVERSE_MODELVIEWPROJECTION_MATRIX,
        VIEWPORT_SIZE,
        FAR_CLIP,
        NEAR_CLIP,
        CAMERA_POSITION,
        CAMERA_DIRECTION,
        SKIN_MATRICES,
        CUSTOM,
        COUNT
    };

    // Upload types, as the shader-variable blocks number them.
    enum Type { NONE = 0, FLOAT = 1, MATRIX = 4 };

    AutoVariableSource();
    virtual ~AutoVariableSource();
    AutoVariableSource(const AutoVariableSource&) = delete;
    AutoVariableSource& operator=(const AutoVariableSource&) = delete;

    // The type to upload with (0 for an unknown id, which leaves the outputs
    // alone). data stays valid until the next change of the source.
    virtual int getValue(int id, int& size, int& count, const void*& data);
    virtual void setTime(float time, float frameTime);
    // Reads the current OpenGL viewport, so bind the target first.
    virtual void setCamera(Camera* camera);
    virtual void setModelMatrix(const Matrix& model);
    // With indices, slot i takes matrices[indices[i]] into an owned array;
    // without, the caller's array is used directly and must outlive the draw.
    virtual void setSkinMatrices(int count, const Matrix* matrices, const int* indices);
    // The value is not copied; null selects zero.
    virtual void setCustom(const vec4* value);
    virtual const char* getVariableName(int id) const { return getName(id); }

    // Null past the last id, so callers can count the names.
    static const char* getName(int id);
    // Ids 5 to 13 only.
    Matrix& deriveMatrix(int id);

private:
    static constexpr uint32_t MODEL_DEPENDENT = 1u << MODELVIEW_MATRIX | 1u << MODELVIEWPROJECTION_MATRIX |
                                                1u << INVERSE_MODEL_MATRIX | 1u << INVERSE_MODELVIEW_MATRIX |
                                                1u << INVERSE_MODELVIEWPROJECTION_MATRIX;

    Matrix m_projection;
    Matrix m_model;
    Matrix m_view;
    Matrix m_modelView;
    Matrix m_modelViewProjection;
    Matrix m_viewProjection;
    Matrix m_inverseView;
    Matrix m_inverseModel;
    Matrix m_inverseProjection;
    Matrix m_inverseModelView;
    Matrix m_inverseViewProjection;
    Matrix m_inverseModelViewProjection;
    uint32_t m_valid = 0; // bit n: the derived matrix of id n is current
    int m_skinCount = 0;
    int m_skinCapacity = 0;
    Matrix* m_ownedSkin = nullptr;
    const Matrix* m_skin = nullptr;
    float m_near = 0, m_far = 0;
    float m_time = 0, m_frameTime = 1.f / 60;
    float m_viewport[4] = {0, 0, 0, 0}; // width, height, 1/width, 1/height
    vec3 m_cameraPosition;
    vec3 m_cameraDirection;
    const vec4* m_custom;
};

} // namespace base
