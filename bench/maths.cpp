// Projection, inversion and picking paths of the math code, with GLU's
// gluProject/gluUnProject on the same input as the reference.
#include "geometry.h"
#include "maths.h"
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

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
        view = camera.inverseRigid();
        float f = 1.f / tanf(0.5f), n = 0.5f, far = 500.f;
        projection.m[0] = f / 1.25f;
        projection.m[5] = f;
        projection.m[10] = (far + n) / (n - far);
        projection.m[11] = -1;
        projection.m[14] = 2 * far * n / (n - far);
        projection.m[15] = 0;
        for (int i = 0; i < 16; ++i) viewD[i] = view.m[i], projectionD[i] = projection.m[i];
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-20, 20);
        for (int i = 0; i < 1024; ++i) points.emplace_back(u(rng), u(rng), u(rng) - 30);
    }
};

const Scene& scene() {
    static Scene s;
    return s;
}

void BM_Project(benchmark::State& state) {
    const Scene& s = scene();
    float out[3];
    for (auto _ : state) {
        for (const vec3& p : s.points) {
            project(s.view, s.projection, s.viewport, out, p.x, p.y, p.z);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * s.points.size());
}

void BM_ProjectGLU(benchmark::State& state) {
    const Scene& s = scene();
    double x, y, z;
    for (auto _ : state) {
        for (const vec3& p : s.points) {
            gluProject(p.x, p.y, p.z, s.viewD, s.projectionD, s.viewport, &x, &y, &z);
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(state.iterations() * s.points.size());
}

void BM_Unproject(benchmark::State& state) {
    const Scene& s = scene();
    float out[3];
    for (auto _ : state) {
        for (const vec3& p : s.points) {
            unproject(s.view, s.projection, s.viewport, out, p.x + 640, p.y + 512, 0.5f);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * s.points.size());
}

void BM_UnprojectGLU(benchmark::State& state) {
    const Scene& s = scene();
    double x, y, z;
    for (auto _ : state) {
        for (const vec3& p : s.points) {
            gluUnProject(p.x + 640, p.y + 512, 0.5, s.viewD, s.projectionD, s.viewport, &x, &y, &z);
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(state.iterations() * s.points.size());
}

void BM_MatrixProduct(benchmark::State& state) {
    const Scene& s = scene();
    Matrix m;
    for (auto _ : state) {
        m = s.projection * s.view * m;
        m.m[15] = 1;
        benchmark::DoNotOptimize(m);
    }
}

void BM_RayTriangles(benchmark::State& state) {
    const Scene& s = scene();
    const vec3 origin(0, 0, 5), dir = vec3(0.1f, -0.05f, -1).normalised();
    for (auto _ : state) {
        int hits = 0;
        for (size_t i = 0; i + 2 < s.points.size(); i += 3) {
            float t;
            hits += intersectRayTriangle(origin, dir, s.points[i], s.points[i + 1], s.points[i + 2], t);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * (s.points.size() / 3));
}

BENCHMARK(BM_Project);
BENCHMARK(BM_ProjectGLU);
BENCHMARK(BM_Unproject);
BENCHMARK(BM_UnprojectGLU);
BENCHMARK(BM_MatrixProduct);
BENCHMARK(BM_RayTriangles);

} // namespace

BENCHMARK_MAIN();
