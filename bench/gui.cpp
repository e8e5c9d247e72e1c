// Gui files: reading a file of about 1 000 widgets into a root (parse and
// build) against parsing the same bytes with pugixml alone, per widget; and
// a flow layout placing 1 000 children.
#include "gui/layout.h"
#include "gui/root.h"
#include "gui/widget.h"
#include "xml/xml.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Forty windows of a caption, a row of buttons in a horizontal layout and a
// flowing panel of labels: 1 000 widgets with skins, anchors and properties.
std::string generated(int& widgets) {
    std::string s = "<?xml version=\"1.0\"?>\n<gui width=\"1024\" height=\"768\">\n"
                    "  <skin name=\"default\"><state coord=\"0 0 8 8\" border=\"2\" backcolour=\"#2040c0\"/>"
                    "<state name=\"highlight\" backcolour=\"#4060e0\"/></skin>\n"
                    "  <skin name=\"flat\" inherit=\"default\"><state name=\"pressed\" coord=\"8 0 8 8\"/></skin>\n";
    char line[512];
    widgets = 0;
    for (int w = 0; w < 40; ++w) {
        snprintf(line, sizeof(line),
                 "  <widget class=\"Window\" name=\"window%d\" rect=\"%d %d 240 180\" caption=\"Window %d\">\n", w,
                 10 + w * 20, 10 + w * 12, w);
        s += line;
        s +=
            "    <widget class=\"Label\" rect=\"4 4 232 16\" anchor=\"lrt\" caption=\"A caption\"/>\n"
            "    <widget name=\"row\" rect=\"4 24 232 24\" anchor=\"lrt\" layout=\"HorizontalLayout\" spacing=\"2\">\n";
        for (int b = 0; b < 6; ++b) {
            snprintf(line, sizeof(line),
                     "      <widget class=\"Button\" rect=\"0 0 36 24\" skin=\"flat\" caption=\"B%d\"/>\n", b);
            s += line;
        }
        s += "    </widget>\n"
             "    <widget rect=\"4 52 232 124\" anchor=\"lrtb\" layout=\"FlowLayout\" margin=\"2\" spacing=\"2\">\n";
        for (int l = 0; l < 14; ++l) {
            snprintf(line, sizeof(line),
                     "      <widget class=\"Label\" rect=\"0 0 40 14\" caption=\"item %d\" tip=\"tip %d\"/>\n", l, l);
            s += line;
        }
        s += "    </widget>\n  </widget>\n";
        widgets += 1 + 1 + 1 + 6 + 1 + 14;
    }
    return s + "</gui>\n";
}

void loadFile(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    int widgets = 0;
    const std::string text = generated(widgets);
    double ours = 0, pugi = 0;
    for (auto _ : state) {
        auto root = std::make_unique<gui::Root>(1024, 768);
        auto t0 = clock::now();
        base::XML document(text.c_str());
        gui::Widget* first = root->load(document, nullptr, 31);
        auto t1 = clock::now();
        pugi::xml_document reference;
        pugi::xml_parse_result result = reference.load_buffer(text.data(), text.size());
        auto t2 = clock::now();
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(result);
        const double a = std::chrono::duration<double>(t1 - t0).count();
        ours += a;
        pugi += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
        root.reset(); // teardown is not measured
    }
    const double n = double(widgets) * state.iterations();
    state.counters["widgets"] = widgets;
    state.counters["ours_us_per_widget"] = ours / n * 1e6;
    state.counters["pugixml_us_per_widget"] = pugi / n * 1e6;
    state.counters["time_ratio"] = ours / pugi; // reading and building against parsing alone
}

void flowApply(benchmark::State& state) {
    const int children = 1000;
    gui::Widget panel(800, 600);
    for (int i = 0; i < children; ++i) panel.add(new gui::Widget(10 + i % 37, 8 + i % 11));
    gui::FlowLayout flow(4, 2);
    int width = 800;
    for (auto _ : state) {
        // Alternate widths so that every pass moves the children
        width = width == 800 ? 640 : 800;
        panel.setSize(width, 600);
        flow.apply(&panel);
        benchmark::DoNotOptimize(panel.getWidget(children - 1)->getPosition());
    }
    // Seconds per child placed
    state.counters["per_child"] = benchmark::Counter(double(children), benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(loadFile)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(flowApply)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
