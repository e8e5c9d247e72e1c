// Projection, inversion and picking paths of the math code, each side by side
// with a reference on the same input in the same iteration: GLU's gluProject
// and gluUnProject (which work in double precision), a plain triple loop for
// the matrix product, and a plain Moller-Trumbore test for rays against
// triangles. The counter "ratio" is engine time over reference time (below 1:
// faster); "mismatches" counts answers that differ (it must be 0).
#include "cputime.h"
#include "geometry.h"
#include "maths.h"
#include <GL/glu.h>
#include <cmath>
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

// Input shared by the benchmarks below: one camera, its projection and 1024 points. The matrices
// are held twice, in float for the engine and in double for GLU, so both sides start from the same
// values.
struct Scene {
    Matrix view, projection;
    double viewD[16], projectionD[16];
    int viewport[4] = {0, 0, 1280, 1024};
    std::vector<vec3> points;

    Scene() {
        Quaternion q = Quaternion(vec3(0, 1, 0), 0.4f) * Quaternion(vec3(1, 0, 0), -0.3f);
        Matrix camera;
        q.toMatrix(camera);
        camera.setTranslation(vec3(3, 2, 10));
        // The camera matrix is a rotation plus a translation, with no scale, which is what a rigid
        // inverse relies on. Adding scale to it would make the view wrong.
        view = camera.inverseRigid();
        // The half angle of view is 0.5 radians, so f is about 1.83; dividing it by 1.25 below
        // matches the 1280 x 1024 viewport.
        float f = 1.f / tanf(0.5f), n = 0.5f, far = 500.f;
        projection.m[0] = f / 1.25f;
        projection.m[5] = f;
        // Depth maps to -1 at the near plane and 1 at the far one. Here m[10] is about -1.002 and
        // m[14] about -1.001, so z = -0.5 gives clip z -0.5 over w 0.5, which is -1.
        projection.m[10] = (far + n) / (n - far);
        projection.m[11] = -1;
        projection.m[14] = 2 * far * n / (n - far);
        projection.m[15] = 0;
        for (int i = 0; i < 16; ++i) viewD[i] = view.m[i], projectionD[i] = projection.m[i];
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-20, 20);
        // The fixed seed repeats the same points from run to run. x and y lie within 20 of zero, z
        // between -50 and -10.
        for (int i = 0; i < 1024; ++i) points.emplace_back(u(rng), u(rng), u(rng) - 30);
    }
};

// Built on the first call, before that benchmark's timed loop, then shared read-only.
const Scene& scene() {
    static Scene s;
    return s;
}

// Times engine() and reference() one after the other in each iteration; both
// return a checksum so that neither is optimised away.
template<class Engine, class Reference>
void sideBySide(benchmark::State& state, const char* label, size_t items, Engine engine, Reference reference) {
    double inEngine = 0, inReference = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        benchmark::DoNotOptimize(engine());
        // This reading ends the engine's stretch and starts the reference's, so nothing between
        // the two goes uncounted.
        const double t1 = threadSeconds();
        benchmark::DoNotOptimize(reference());
        const double t2 = threadSeconds();
        inEngine += t1 - t0;
        inReference += t2 - t1;
        // Only the engine's time is reported, so the item rate set below is the engine's too.
        state.SetIterationTime(t1 - t0);
    }
    state.SetLabel(label);
    state.counters["ratio"] = inEngine / inReference;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(items));
}

void Project(benchmark::State& state) {
    const Scene& s = scene();
    sideBySide(
        state, "library: GLU gluProject", s.points.size(),
        [&] {
            float sum = 0, out[3];
            for (const vec3& p : s.points) {
                project(s.view, s.projection, s.viewport, out, p.x, p.y, p.z);
                sum += out[0];
            }
            return sum;
        },
        [&] {
            double sum = 0, x, y, z;
            for (const vec3& p : s.points) {
                gluProject(p.x, p.y, p.z, s.viewD, s.projectionD, s.viewport, &x, &y, &z);
                sum += x;
            }
            return sum;
        });
}

void Unproject(benchmark::State& state) {
    const Scene& s = scene();
    sideBySide(
        state, "library: GLU gluUnProject", s.points.size(),
        [&] {
            float sum = 0, out[3];
            for (const vec3& p : s.points) {
                // The points serve as window positions around the viewport's centre: x from 620 to
                // 660, y from 492 to 532, at middle depth.
                unproject(s.view, s.projection, s.viewport, out, p.x + 640, p.y + 512, 0.5f);
                sum += out[0];
            }
            return sum;
        },
        [&] {
            double sum = 0, x, y, z;
            for (const vec3& p : s.points) {
                gluUnProject(p.x + 640, p.y + 512, 0.5, s.viewD, s.projectionD, s.viewport, &x, &y, &z);
                sum += x;
            }
            return sum;
        });
}

// Column-major 4 x 4 product, element by element.
void plainProduct(const float* a, const float* b, float* out) {
    // Row r of column c is at c * 4 + r. The output is written while the inputs are still being
    // read, so it must not be either of them.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

// A chain of 64 products, each on the last one's result.
void MatrixProduct(benchmark::State& state) {
    const Scene& s = scene();
    sideBySide(
        state, "baseline: plain triple loop", 64,
        [&] {
            Matrix m;
            for (int i = 0; i < 64; ++i) {
                // Evaluated from the left, so each step makes two products. The reference also
                // recomputes projection times view every step to match that work.
                m = s.projection * s.view * m;
                m.m[15] = 1;
            }
            return m.m[0];
        },
        [&] {
            Matrix m, pv;
            for (int i = 0; i < 64; ++i) {
                plainProduct(s.projection.m, s.view.m, pv.m);
                Matrix next;
                plainProduct(pv.m, m.m, next.m);
                m = next;
                m.m[15] = 1;
            }
            return m.m[0];
        });
}

// Moller-Trumbore, hitting both faces, t >= 0 as the engine's test.
bool plainRayTriangle(const vec3& o, const vec3& d, const vec3& a, const vec3& b, const vec3& c, float& t) {
    const vec3 e1 = b - a, e2 = c - a, p = d.cross(e2);
    const float det = e1.dot(p);
    // A determinant near zero means a ray parallel to the triangle or a triangle without area.
    // Testing the absolute value lets both facings through.
    if (std::fabs(det) < 1e-12f) return false;
    const float inv = 1 / det;
    const vec3 s = o - a;
    const float u = s.dot(p) * inv;
    if (u < 0 || u > 1) return false;
    const vec3 q = s.cross(e1);
    const float v = d.dot(q) * inv;
    if (v < 0 || u + v > 1) return false;
    // For corners (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25,0.25,1) along -z, det is 1, u and
    // v are 0.25 and t is 1. A hit behind the origin still writes t but returns false.
    t = e2.dot(q) * inv;
    return t >= 0;
}

void RayTriangles(benchmark::State& state) {
    const Scene& s = scene();
    const vec3 origin(0, 0, 5), dir = vec3(0.1f, -0.05f, -1).normalised();
    int mismatches = 0;
    // Consecutive points form separate triangles: 1024 points give 341, and the last point is left
    // over.
    for (size_t i = 0; i + 2 < s.points.size(); i += 3) {
        float t0 = 0, t1 = 0;
        const bool a = intersectRayTriangle(origin, dir, s.points[i], s.points[i + 1], s.points[i + 2], t0);
        const bool b = plainRayTriangle(origin, dir, s.points[i], s.points[i + 1], s.points[i + 2], t1);
        // Distances are compared only when both tests hit. The tolerance is 0.001 up to a distance
        // of 1 and grows with it beyond, so 0.02 at 20.
        if (a != b || (a && std::fabs(t0 - t1) > 1e-3f * std::fmax(1.f, t1))) ++mismatches;
    }
    sideBySide(
        state, "baseline: plain Moller-Trumbore test", s.points.size() / 3,
        [&] {
            int hits = 0;
            for (size_t i = 0; i + 2 < s.points.size(); i += 3) {
                float t;
                hits += intersectRayTriangle(origin, dir, s.points[i], s.points[i + 1], s.points[i + 2], t);
            }
            return hits;
        },
        [&] {
            int hits = 0;
            for (size_t i = 0; i + 2 < s.points.size(); i += 3) {
                float t;
                hits += plainRayTriangle(origin, dir, s.points[i], s.points[i + 1], s.points[i + 2], t);
            }
            return hits;
        });
    state.counters["mismatches"] = mismatches;
}

// Manual time is needed because sideBySide runs both sides in one iteration; ordinary timing would
// include the reference.
BENCHMARK(Project)->UseManualTime();
BENCHMARK(Unproject)->UseManualTime();
BENCHMARK(MatrixProduct)->UseManualTime();
BENCHMARK(RayTriangles)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
