/*
 * Checks a source that turns a camera, a model matrix, times, a custom vector and bone matrices
 * into values read by numeric id. The tests build their own source, set its inputs, read back
 * through getValue and compare with results worked out from the same inputs. Derived matrices are
 * read again after inputs change, so a cached result that missed an update shows up as a mismatch.
 * The matrix helper hands back a reference while the float helper copies, so a matrix needed after
 * a later change has to be copied by the test.
 */
#include "scene/autovariables.h"
#include "scene/camera.h"
#include "camera_helpers.h"
#include <random>
#include <string>

using base::AutoVariableSource;
using base::Camera;

namespace {

// Builds rotation and uniform scale first and sets the translation last, so position ends up in
// the matrix as given, untouched by the scale. With scale 1 the result is rigid, which is what
// inverseRigid needs to be a true inverse.
Matrix modelMatrix(float angle, const vec3& position, float scale) {
    Matrix m;
    Quaternion(vec3(1, 2, -1).normalised(), angle).toMatrix(m);
    m.scale(scale);
    m.setTranslation(position);
    return m;
}

// The full inverse, usable for projections, which inverseRigid cannot undo. A singular matrix
// fails the calling test but does not stop it, because EXPECT is used in a function that returns a
// value.
Matrix generalInverse(const Matrix& m) {
    Matrix r;
    EXPECT_TRUE(invertMatrix(m, r));
    return r;
}

// Reads a matrix variable and checks its shape: getValue returns 4 for matrices, with 16 floats
// per element and one element. The result refers to the memory getValue pointed at, not to a copy,
// so take a copy before changing inputs if the old value is still needed.
const Matrix& matrixValue(AutoVariableSource& source, int id) {
    int size = 0, count = 0;
    const void* data = nullptr;
    EXPECT_EQ(source.getValue(id, size, count, data), 4) << AutoVariableSource::getName(id);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(count, 1);
    return *static_cast<const Matrix*>(data);
}

// Reads a variable made of plain floats, for which getValue returns 1. All size * count floats are
// copied out, so the vector stays valid whatever happens to the source afterwards.
std::vector<float> floatValue(AutoVariableSource& source, int id) {
    int size = 0, count = 0;
    const void* data = nullptr;
    EXPECT_EQ(source.getValue(id, size, count, data), 1) << AutoVariableSource::getName(id);
    const float* f = static_cast<const float*>(data);
    return std::vector<float>(f, f + size * count);
}

// Ids run from 0 to 20, and a null name marks the end, so callers can list the variables without
// knowing their number. Adding or reordering variables changes the numbers checked here and the
// literal ids used in the tests below.
TEST(AutoVariables, NamesEndAfterCustom) {
    int n = 0;
    while (AutoVariableSource::getName(n)) ++n;
    EXPECT_EQ(n, 21);
    EXPECT_STREQ(AutoVariableSource::getName(0), "time");
    EXPECT_STREQ(AutoVariableSource::getName(13), "inverse_modelviewprojection_matrix");
    EXPECT_STREQ(AutoVariableSource::getName(20), "custom");
    EXPECT_EQ(AutoVariableSource::getName(-1), nullptr);
    AutoVariableSource source;
    EXPECT_STREQ(source.getVariableName(19), "skin_matrices");
    EXPECT_EQ(source.getVariableName(21), nullptr);
}

TEST(AutoVariables, UnknownIdsLeaveOutputsAlone) {
    AutoVariableSource source;
    for (int id : {21, -1, 1000}) {
        int size = 7, count = 8;
        // Any recognisable non-null pointer would do here; the address of size lets the test
        // notice if data is overwritten. Id 21 is the first one past the end.
        const void* data = &size;
        EXPECT_EQ(source.getValue(id, size, count, data), 0);
        EXPECT_EQ(size, 7);
        EXPECT_EQ(count, 8);
        EXPECT_EQ(data, &size);
    }
}

TEST(AutoVariables, NewSourceDefaults) {
    AutoVariableSource source;
    EXPECT_EQ(floatValue(source, AutoVariableSource::FRAME_TIME), std::vector<float>{0.016666668f});
    EXPECT_EQ(floatValue(source, AutoVariableSource::TIME), std::vector<float>{0});
    EXPECT_EQ(floatValue(source, AutoVariableSource::CUSTOM), std::vector<float>(4, 0.f));
    // Ids 2 to 13 are the matrices. With neither a camera nor a model set, they must all be
    // exactly identity, hence the tolerance of 0.
    for (int id = 2; id <= 13; ++id) {
        SCOPED_TRACE(AutoVariableSource::getName(id));
        EXPECT_TRUE(nearMatrix(matrixValue(source, id), Matrix(), 0));
    }
}

// Every value against an independent computation from the inputs.
TEST(AutoVariables, ValuesFollowTheInputs) {
    Camera camera(60.f, 1.5f, 0.25f, 500.f);
    camera.lookAt(vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0));
    const Matrix model = modelMatrix(0.6f, vec3(1, -2, 3), 2.f);
    // The source is given only the address of this vector, so it has to live until the last read
    // of CUSTOM.
    const vec4 custom(1, 2, 3, 4);

    AutoVariableSource source;
    source.setCamera(&camera);
    source.setModelMatrix(model);
    source.setTime(12.5f, 0.02f);
    source.setCustom(&custom);

    const Matrix view = camera.getViewMatrix(), projection = camera.getProjectionMatrix();
    Matrix mv, vp, mvp;
    multiplyMatrices(mv, view, model);
    multiplyMatrices(vp, projection, view);
    multiplyMatrices(mvp, vp, model);
    struct Case {
        int id;
        Matrix expected;
    };
    const Case matrices[] = {
        {AutoVariableSource::MODEL_MATRIX, model},
        {AutoVariableSource::VIEW_MATRIX, view},
        {AutoVariableSource::PROJECTION_MATRIX, projection},
        {AutoVariableSource::MODELVIEW_MATRIX, mv},
        {AutoVariableSource::VIEWPROJECTION_MATRIX, vp},
        {AutoVariableSource::MODELVIEWPROJECTION_MATRIX, mvp},
        // Rigid inverses do not undo the model's scale of 2.
        {AutoVariableSource::INVERSE_MODEL_MATRIX, model.inverseRigid()},
        {AutoVariableSource::INVERSE_VIEW_MATRIX, generalInverse(view)},
        {AutoVariableSource::INVERSE_PROJECTION_MATRIX, generalInverse(projection)},
        {AutoVariableSource::INVERSE_MODELVIEW_MATRIX, mv.inverseRigid()},
        {AutoVariableSource::INVERSE_VIEWPROJECTION_MATRIX, generalInverse(vp)},
        {AutoVariableSource::INVERSE_MODELVIEWPROJECTION_MATRIX, generalInverse(mvp)},
    };
    for (const Case& c : matrices) {
        SCOPED_TRACE(AutoVariableSource::getName(c.id));
        EXPECT_TRUE(nearMatrix(matrixValue(source, c.id), c.expected, 1e-5f));
    }
    // The transposed rotation leaves the scale squared on the axes.
    Matrix undo = matrixValue(source, AutoVariableSource::INVERSE_MODEL_MATRIX) * model;
    // inverseRigid transposes the rotation part without dividing by the scale. With a scale of 2
    // the product has 2 * 2 = 4 on the diagonal, where a true inverse would give 1.
    EXPECT_NEAR(undo.m[0], 4.f, 1e-5f);

    struct FloatCase {
        int id;
        std::vector<float> expected;
    };
    const FloatCase floats[] = {
        {AutoVariableSource::TIME, {12.5f}},
        {AutoVariableSource::FRAME_TIME, {0.02f}},
        {AutoVariableSource::FAR_CLIP, {500.f}},
        {AutoVariableSource::NEAR_CLIP, {0.25f}},
        {AutoVariableSource::CAMERA_POSITION, {0, 0, 5}},
        // The z axis: from the looked-at point back to the camera.
        {AutoVariableSource::CAMERA_DIRECTION, {0, 0, 1}},
        {AutoVariableSource::CUSTOM, {1, 2, 3, 4}},
    };
    for (const FloatCase& c : floats) {
        SCOPED_TRACE(AutoVariableSource::getName(c.id));
        EXPECT_EQ(floatValue(source, c.id), c.expected);
    }
}

// Whatever order the inputs change in, every derived matrix read afterwards
// matches one computed from scratch: no stale cache survives an input it
// depends on.
TEST(AutoVariables, DerivedMatricesNeverGoStale) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<Camera> cameras = sampleCameras();
    AutoVariableSource source;
    Camera* camera = &cameras[0];
    Matrix model;
    // The local model starts as identity, like the one in a new source, so expectations are right
    // even if a read comes before the first model change.
    source.setCamera(camera);
    for (int step = 0; step < 300; ++step) {
        // The fixed seed makes the mix of camera changes, model changes and reads repeatable.
        // Reads come at random points between changes, so some matrices are already cached when an
        // input changes and others are not.
        switch (rng() % 3) {
        case 0:
            camera = &cameras[rng() % cameras.size()];
            source.setCamera(camera);
            break;
        case 1:
            model = modelMatrix(u(rng) * 3, vec3(u(rng), u(rng), u(rng)) * 10, 1);
            source.setModelMatrix(model);
            break;
        default: {
            // Gives 5 to 13, the matrices computed from the model, view and projection rather than
            // set directly.
            int id = 5 + rng() % 9;
            const Matrix view = camera->getViewMatrix(), projection = camera->getProjectionMatrix();
            Matrix expected;
            switch (id) {
            case 5:
                expected = view * model;
                break;
            case 6:
                expected = projection * view;
                break;
            case 7:
                expected = projection * view * model;
                break;
            case 8:
                expected = model.inverseRigid();
                break;
            case 9:
                expected = view.inverseRigid();
                break;
            case 10:
                expected = generalInverse(projection);
                break;
            case 11:
                expected = (view * model).inverseRigid();
                break;
            case 12:
                expected = generalInverse(projection * view);
                break;
            case 13:
                expected = generalInverse(projection * view * model);
                break;
            }
            SCOPED_TRACE(testing::Message() << "step " << step << " " << AutoVariableSource::getName(id));
            // Stops at the first mismatch, since later steps would probably repeat it; the trace
            // gives the step and variable name.
            ASSERT_TRUE(nearMatrix(matrixValue(source, id), expected, 1e-4f));
        }
        }
    }
}

// A model change keeps the camera-only products: their storage is not
// rewritten, so a value handed out before stays the same object and value.
TEST(AutoVariables, ModelChangeKeepsCameraProducts) {
    Camera camera(60.f, 1.f, 1.f, 100.f);
    camera.lookAt(vec3(1, 2, 3), vec3(0, 0, 0), vec3(0, 1, 0));
    AutoVariableSource source;
    source.setCamera(&camera);
    // View-projection, inverse view, inverse projection and inverse view-projection: the derived
    // matrices that do not involve the model.
    const int kept[] = {6, 9, 10, 12};
    Matrix before[4];
    for (int i = 0; i < 4; ++i) before[i] = matrixValue(source, kept[i]);
    // Held by value, because a reference could show the new product once id 7 is read again and
    // the last check would compare it with itself.
    const Matrix mvpBefore = matrixValue(source, 7);
    source.setModelMatrix(modelMatrix(1, vec3(5, 0, 0), 1));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(nearMatrix(matrixValue(source, kept[i]), before[i], 0));
    EXPECT_FALSE(nearMatrix(matrixValue(source, 7), mvpBefore, 1e-3f));
}

TEST(AutoVariables, SkinMatrices) {
    Matrix bones[4];
    // Each bone carries its own index as its x translation, so reading x back tells which bone
    // landed in a slot.
    for (int i = 0; i < 4; ++i) bones[i].setTranslation(vec3((float)i, 0, 0));
    AutoVariableSource source;
    auto skin = [&](int& count) {
        int size = 0;
        const void* data = nullptr;
        EXPECT_EQ(source.getValue(AutoVariableSource::SKIN_MATRICES, size, count, data), 4);
        EXPECT_EQ(size, 16);
        return static_cast<const Matrix*>(data);
    };
    int count = -1;

    // Without an index table the caller's array is used as it is.
    source.setSkinMatrices(4, bones, nullptr);
    EXPECT_EQ(skin(count), bones);
    EXPECT_EQ(count, 4);

    // With one, slot i holds matrices[indices[i]]; the owned array grows.
    const int small[] = {3, 1};
    source.setSkinMatrices(2, bones, small);
    const Matrix* owned = skin(count);
    // Must hold before the slots are indexed, hence ASSERT.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(owned[0].getTranslation().x, 3);
    EXPECT_EQ(owned[1].getTranslation().x, 1);
    const int large[] = {0, 2, 2, 3, 1};
    source.setSkinMatrices(5, bones, large);
    owned = skin(count);
    ASSERT_EQ(count, 5);
    // The table may repeat bones and be longer than the bone array: here slots 1 and 2 both read
    // bone 2, and five slots are filled from four bones.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(owned[i].getTranslation().x, (float)large[i]);
    source.setSkinMatrices(1, bones, small);
    EXPECT_EQ(skin(count), owned); // reused, not shrunk
    EXPECT_EQ(count, 1);
    EXPECT_EQ(owned[0].getTranslation().x, 3);

    // An empty set is still a valid matrix variable: the lambda goes on expecting a return of 4
    // and a size of 16, and only the count drops to 0.
    source.setSkinMatrices(0, bones, nullptr);
    skin(count);
    EXPECT_EQ(count, 0);
}

TEST(AutoVariables, CustomIsReadThroughThePointer) {
    AutoVariableSource source;
    vec4 custom(1, 2, 3, 4);
    source.setCustom(&custom);
    // Changed after setCustom and without calling it again. The read must give 9 for w, which a
    // copy taken at set time would not; a null pointer brings back the four zeros of a new source.
    custom.w = 9;
    EXPECT_EQ(floatValue(source, AutoVariableSource::CUSTOM), (std::vector<float>{1, 2, 3, 9}));
    source.setCustom(nullptr);
    EXPECT_EQ(floatValue(source, AutoVariableSource::CUSTOM), std::vector<float>(4, 0.f));
}

} // namespace
