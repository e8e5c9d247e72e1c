#pragma once
// The shortest run of clicks that brings a disc puzzle back to its solution,
// found by breadth-first search over where each piece lies and how far the
// oriented discs stand from upright. A move is disc * 2 + direction:
// direction 0 is a click left of the disc's centre (a step forwards), 1 right
// of it (a step back).
#include "discpuzzle.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

// Fills moves and returns true when a solution is found. Assumes the layout
// the game's discs use: every disc has six steps.
inline bool findDiscMoves(DiscPuzzle& p, std::vector<int>& moves) {
    auto& discs = p.getDiscs();
    const int count = (int)discs.size();
    std::vector<vec3> places;
    std::vector<std::string> names;
    for (base::SceneNode* piece : p.getPieces()) {
        places.push_back(piece->getPosition());
        names.push_back(piece->getName());
    }
    auto placeOf = [&](const vec3& v) {
        for (size_t i = 0; i < places.size(); ++i)
            if ((places[i] - v).length() < 0.01f) return (int)i;
        return -1;
    };
    auto inside = [&](int d, const vec3& v) {
        const vec3 off = v - vec3(discs[d].x, discs[d].y, 0);
        return off.x * off.x + off.y * off.y < discs[d].radius * discs[d].radius;
    };
    // Where each place goes for each move
    std::vector<std::vector<int>> maps(size_t(count) * 2);
    for (int d = 0; d < count; ++d) {
        for (int dir = 0; dir < 2; ++dir) {
            const float a = (dir ? -1 : 1) * 2 * (float)M_PI / 6;
            const Quaternion q(vec3(0, 0, 1), a);
            const vec3 c(discs[d].x, discs[d].y, 0);
            for (size_t i = 0; i < places.size(); ++i) {
                const int to = inside(d, places[i]) ? placeOf(c + q * (places[i] - c)) : (int)i;
                if (to < 0) return false; // a turn that leaves a piece between places
                maps[size_t(d) * 2 + dir].push_back(to);
            }
        }
    }
    struct State {
        std::vector<std::string> at;
        int angle;
        bool operator<(const State& o) const { return angle != o.angle ? angle < o.angle : at < o.at; }
    };
    auto solved = [&](const State& st) {
        if (st.angle % 6) return false;
        for (int d = 0; d < count; ++d) {
            std::multiset<std::string> on;
            for (size_t i = 0; i < places.size(); ++i)
                if (inside(d, places[i])) on.insert(st.at[i]);
            if (on != std::multiset<std::string>(discs[d].expected.begin(), discs[d].expected.end())) return false;
        }
        return true;
    };
    const State start{names, 0};
    std::map<State, std::pair<State, int>> from;
    std::deque<State> queue{start};
    from.emplace(start, std::make_pair(start, -1));
    State goal = start;
    bool found = solved(start);
    while (!queue.empty() && !found) {
        const State st = queue.front();
        queue.pop_front();
        for (int move = 0; move < count * 2 && !found; ++move) {
            const int d = move / 2, dir = move % 2;
            State next{std::vector<std::string>(places.size()), st.angle};
            for (size_t i = 0; i < places.size(); ++i) next.at[size_t(maps[move][i])] = st.at[i];
            if (discs[d].oriented) next.angle = ((st.angle + (dir ? -1 : 1)) % 6 + 6) % 6;
            if (from.count(next)) continue;
            from.emplace(next, std::make_pair(st, move));
            if (solved(next)) found = true, goal = next;
            queue.push_back(next);
        }
    }
    if (!found) return false;
    moves.clear();
    for (State st = goal; from.at(st).second >= 0; st = from.at(st).first)
        moves.insert(moves.begin(), from.at(st).second);
    return true;
}
