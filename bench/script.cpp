// Script evaluation against Lua 5.4 on the same small program: a particle
// description with a helper function, nested objects, arrays, conditionals and
// arithmetic, compiled once and run again and again on one environment.
#include "script/expression.h"

#include "cputime.h"

#include <benchmark/benchmark.h>
#include <lua5.4/lua.hpp>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct Programs {
    std::string ours, lua;
};

// Works on its own copy of the text and resumes the search behind each insertion, so a replacement
// that contains from is not replaced again. from must not be empty, since an empty string matches
// everywhere and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One emitter block per name, written in both languages.
Programs programs() {
    // N and R are placeholders, and replaceAll changes every occurrence, so these capitals may
    // appear in the templates for nothing else. For flame with rate 10, velocity is 8.5, spread is
    // [3, 6, -8.5] and total is 15 + 50 + 8.5 = 73.5.
    const char* ours = "N = { rate = R; speed = 2.5; life = 1.5; colour = #ffa040ff }\n"
                       "N.velocity = scale(N.speed, 3) + 1\n"
                       "N.size = N.life > 1 ? N.life * 2 : 1\n"
                       "N.spread = [N.size, N.size * 2, -N.velocity]\n"
                       "N.label = \"N\" + N.rate\n"
                       "system.emitters []= N\n"
                       "total = N.rate * N.life + system.pool / 4 - N.spread[2]\n";
    // Must stay equivalent to the block above. Lua arrays start at 1, so spread[3] here is the
    // element that spread[2] names there.
    const char* lua = "N = { rate = R, speed = 2.5, life = 1.5, colour = 0xffa040ff }\n"
                      "N.velocity = scale(N.speed, 3) + 1\n"
                      "N.size = N.life > 1 and N.life * 2 or 1\n"
                      "N.spread = {N.size, N.size * 2, -N.velocity}\n"
                      "N.label = \"N\" .. N.rate\n"
                      "system.emitters[#system.emitters + 1] = N\n"
                      "total = N.rate * N.life + system.pool / 4 - N.spread[3]\n";
    Programs p;
    // scale and system come first and only once, because all four blocks use them. Each block
    // overwrites total, so the last one, ember with rate 40, leaves 118.5.
    p.ours = "scale = function(v, k) { return v * k }\n"
             "system = { pool = 200; emitters = [] }\n";
    p.lua = "scale = function(v, k) return v * k end\n"
            "system = { pool = 200, emitters = {} }\n";
    int rate = 10;
    for (const char* name : {"flame", "smoke", "spark", "ember"}) {
        p.ours += replaceAll(replaceAll(ours, "N", name), "R", std::to_string(rate));
        p.lua += replaceAll(replaceAll(lua, "N", name), "R", std::to_string(rate));
        rate += 10;
    }
    return p;
}

struct Clock {
    static double now() { return threadSeconds(); }
};
double seconds(double a, double b) { return b - a; }

// Each iteration runs the program once in each language; the iteration time is ours.
void runBoth(benchmark::State& state, const Programs* p) {
    script::Script compiled;
    if (!compiled.compile(p->ours.c_str())) {
        state.SkipWithError("script does not compile");
        return;
    }
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, p->lua.c_str()) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    // Takes the compiled chunk off the stack and keeps it in the registry, so each iteration
    // starts with an empty stack and can fetch the chunk again without recompiling.
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    double ours = 0, lua = 0;
    for (auto _ : state) {
        // Fresh environments each time, so that the arrays do not grow from run to run.
        auto t0 = Clock::now();
        {
            // The inner braces end the context's life before t1, so tearing down the environment
            // counts towards our time.
            script::Variable context;
            compiled.run(context);
            benchmark::DoNotOptimize(context.get("total").toFloat());
        }
        auto t1 = Clock::now();
        lua_newtable(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        // The stack now holds table, chunk, table. Setting the upvalue consumes the upper table
        // and the call consumes the chunk, which leaves the lower one for reading total. The table
        // holds no library functions; the program needs only its own scale.
        lua_pushvalue(L, -2);
        lua_setupvalue(L, -2, 1); // the fresh table becomes the chunk's globals
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        lua_getfield(L, -1, "total");
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        // Drops total and the environment table, so the stack is empty again and the table can be
        // collected.
        lua_pop(L, 2);
        auto t2 = Clock::now();
        ours += seconds(t0, t1);
        lua += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    state.counters["ours_us"] = ours / state.iterations() * 1e6;
    state.counters["lua_us"] = lua / state.iterations() * 1e6;
    state.SetLabel("library: Lua 5.4");
    state.counters["ratio"] = ours / lua; // > 1: ours is slower
    lua_close(L);
}

// Compiling the same text: our parser against luaL_loadstring.
void compileBoth(benchmark::State& state, const Programs* p) {
    lua_State* L = luaL_newstate();
    double ours = 0, lua = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // Constructed inside the timed span but destroyed at the end of the iteration, after t2,
        // so its destruction is not measured.
        script::Script compiled;
        benchmark::DoNotOptimize(compiled.compile(p->ours.c_str()));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(luaL_loadstring(L, p->lua.c_str()));
        // Removes the chunk that luaL_loadstring left, or its error message, so the stack does not
        // grow from iteration to iteration.
        lua_settop(L, 0);
        auto t2 = Clock::now();
        ours += seconds(t0, t1);
        lua += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    state.counters["ours_us"] = ours / state.iterations() * 1e6;
    state.counters["lua_us"] = lua / state.iterations() * 1e6;
    state.SetLabel("library: Lua 5.4");
    state.counters["ratio"] = ours / lua;
    lua_close(L);
}

} // namespace

int main(int argc, char** argv) {
    // The registered benchmarks keep a pointer to p and read it only once RunSpecifiedBenchmarks
    // runs, so it must live until then.
    static const Programs p = programs();
    benchmark::RegisterBenchmark("ScriptRun/particle", runBoth, &p)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ScriptCompile/particle", compileBoth, &p)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    // Reads the benchmark library's own command line options, such as the filter, so it has to
    // come before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
