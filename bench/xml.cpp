// XML parsing against pugixml on the same bytes: an attribute-dense model
// document of some 3 MB and the largest XML files the system ships.
//
// Each parser runs in a loop of its own (pugixml first, then ours), so that
// neither parses into pages the other has just freed. Both copy the text they
// are given. Parse and destroy are timed apart; the engine's benchmark reports
// its times and their ratios to pugixml's: parse_ratio for parsing alone,
// ratio for parse + destroy (below 1: faster).
#include "xml/xml.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <ctime>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The thread's own processor time (user and system, page faults included):
// on a shared machine, time other processes take is no part of either parser.
struct Clock {
    static double now() {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
};
double seconds(double a, double b) { return b - a; }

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
// materials, a few texts and comments: about 3 MB.
std::string model() {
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

std::vector<Input>& inputs() {
    static std::vector<Input> list = [] {
        std::vector<Input> l{{"model", model()}};
        for (const char* path : {"/usr/share/mime/packages/freedesktop.org.xml",
                                 "/usr/share/xml/iso-codes/iso_639-3.xml", "/usr/share/X11/xkb/rules/evdev.xml"}) {
            std::string text = readAll(path);
            const char* slash = strrchr(path, '/');
            if (!text.empty()) l.push_back({slash + 1, std::move(text)});
        }
        return l;
    }();
    return list;
}

struct Times {
    double parse = 0, destroy = 0;
};
// pugixml's seconds per document, by input.
// pugixml's seconds per document, by input: one entry per repetition, so that
// on a busy machine each of ours is set against their median, not against
// whichever ran last.
std::map<std::string, std::vector<Times>> reference;

Times median(std::vector<Times> runs) {
    Times m;
    if (runs.empty()) return m;
    const size_t middle = runs.size() / 2;
    auto by = [&](double Times::*field) {
        std::nth_element(runs.begin(), runs.begin() + middle, runs.end(),
                         [&](const Times& a, const Times& b) { return a.*field < b.*field; });
        return runs[middle].*field;
    };
    m.parse = by(&Times::parse);
    m.destroy = by(&Times::destroy);
    return m;
}

// The engine prints a warning for a comment before the root element, which
// one of the system files has; the terminal is no part of the parse.
class Muted {
public:
    Muted() {
        fflush(stdout);
        m_saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Muted() {
        fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
    }

private:
    int m_saved;
};

template<class Parse> Times timeLoop(benchmark::State& state, Parse parse) {
    Times total;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto document = parse();
        const auto t1 = Clock::now();
        document.reset();
        const auto t2 = Clock::now();
        total.parse += seconds(t0, t1);
        total.destroy += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t2));
    }
    const double n = double(state.iterations());
    total.parse /= n;
    total.destroy /= n;
    state.counters["parse_ms"] = total.parse * 1e3;
    state.counters["destroy_ms"] = total.destroy * 1e3;
    return total;
}

// Like work: the engine keeps the comments inside elements and trims the
// whitespace around texts, which pugixml does only when asked.
constexpr unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_trim_pcdata;

void pugixmlParse(benchmark::State& state, const Input* input) {
    reference[input->name].push_back(timeLoop(state, [&] {
        auto document = std::make_unique<pugi::xml_document>();
        pugi::xml_parse_result result = document->load_buffer(input->text.data(), input->text.size(), options);
        benchmark::DoNotOptimize(result);
        return document;
    }));
}

void oursParse(benchmark::State& state, const Input* input) {
    Times ours;
    {
        Muted muted;
        ours = timeLoop(state, [&] {
            auto document = std::make_unique<base::XML>(input->text.c_str());
            benchmark::DoNotOptimize(document->size());
            return document;
        });
    }
    const Times pugi = median(reference[input->name]);
    if (pugi.parse > 0) {
        state.SetLabel("library: pugixml");
        state.counters["parse_ratio"] = ours.parse / pugi.parse;
        state.counters["ratio"] = (ours.parse + ours.destroy) / (pugi.parse + pugi.destroy);
    }
}

} // namespace

int main(int argc, char** argv) {
    for (const Input& input : inputs()) {
        benchmark::RegisterBenchmark(("XmlParse/" + input.name + "/pugixml").c_str(), pugixmlParse, &input)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("XmlParse/" + input.name + "/engine").c_str(), oursParse, &input)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
