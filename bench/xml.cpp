// XML parsing throughput against pugixml on the same bytes: a generated
// model-like document and the largest XML files the system ships.
#include "xml/xml.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string readAll(const char* path) {
    std::string text;
    if (FILE* f = fopen(path, "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
        fclose(f);
    }
    return text;
}

// A model file of some 40 000 vertices in attribute form, with meshes,
// materials, a few texts and comments.
std::string generated() {
    std::string s = "<?xml version=\"1.0\"?>\n<model name=\"generated\" version=\"3\">\n";
    char line[256];
    for (int m = 0; m < 40; ++m) {
        snprintf(line, sizeof(line), "\t<mesh name=\"mesh%d\" material=\"stone &amp; moss\" count=\"1000\">\n", m);
        s += line;
        s += "\t\t<!-- positions, normals and texture coordinates -->\n";
        for (int v = 0; v < 1000; ++v) {
            float x = v * 0.25f, y = m * 1.5f, z = -v * 0.125f;
            snprintf(line, sizeof(line),
                     "\t\t<vertex x=\"%g\" y=\"%g\" z=\"%g\" nx=\"0\" ny=\"1\" nz=\"0\" u=\"%g\" v=\"%g\"/>\n", x, y, z,
                     v / 1000.f, m / 40.f);
            s += line;
        }
        s += "\t\t<indices>0 1 2 2 1 3 4 5 6 6 5 7</indices>\n\t</mesh>\n";
    }
    return s + "</model>\n";
}

struct Input {
    std::string name;
    std::string text;
};

std::vector<Input> inputs() {
    std::vector<Input> list{{"generated", generated()}};
    for (const char* path : {"/usr/share/mime/packages/freedesktop.org.xml", "/usr/share/xml/iso-codes/iso_639-3.xml",
                             "/usr/share/X11/xkb/rules/evdev.xml"}) {
        std::string text = readAll(path);
        if (!text.empty()) list.push_back({path, std::move(text)});
    }
    return list;
}

// Each iteration parses the same bytes with both parsers (each from its own
// copy, as both copy the text they are given); the iteration time is ours.
void parseBoth(benchmark::State& state, const std::string* text) {
    using clock = std::chrono::steady_clock;
    double ours = 0, pugi = 0;
    size_t nodes = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        base::XML doc(text->c_str());
        auto t1 = clock::now();
        pugi::xml_document reference;
        pugi::xml_parse_result result = reference.load_buffer(text->data(), text->size());
        auto t2 = clock::now();
        benchmark::DoNotOptimize(result);
        nodes += doc.size();
        double a = std::chrono::duration<double>(t1 - t0).count();
        ours += a;
        pugi += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    double bytes = double(text->size()) * state.iterations();
    state.counters["ours_MBps"] = bytes / ours / 1e6;
    state.counters["pugixml_MBps"] = bytes / pugi / 1e6;
    state.counters["time_ratio"] = ours / pugi; // > 1: ours is slower
    benchmark::DoNotOptimize(nodes);
}

} // namespace

int main(int argc, char** argv) {
    static std::vector<Input> all = inputs();
    for (const Input& input : all)
        benchmark::RegisterBenchmark(("XmlParse/" + input.name).c_str(), parseBoth, &input.text)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
