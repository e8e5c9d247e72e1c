#pragma once
// The game started on a copy of its data folder in which one file is missing
// or holds other contents: the copy, the run up to a close request, and the
// look for a line that names the file.
#include "gameprogram.h"
#include "tempdir.h"
#include "xserver.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#ifdef OSTRANE_PROGRAM
namespace datafolder {

inline std::string shipped() { return std::string(OSTRANE_SOURCE_DIR) + "/data"; }

// Every file the game ships, relative to its data folder, in name order
inline std::vector<std::string> files() {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(shipped()))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), shipped()).string());
    std::sort(out.begin(), out.end());
    return out;
}

// A data folder in folder made of links to the shipped files, with file left
// out (contents null) or holding contents
inline void layOut(const TempDir& folder, const std::string& file, const std::string* contents) {
    namespace fs = std::filesystem;
    for (const std::string& name : files()) {
        const fs::path target = fs::path(folder / "data") / name;
        fs::create_directories(target.parent_path());
        if (name != file)
            fs::create_symlink(fs::path(shipped()) / name, target);
        else if (contents)
            std::ofstream(target, std::ios::binary) << *contents;
    }
}

// Whether a line of output holds one of the words and the file's name (and
// also, when given)
inline bool namesFile(const std::string& output, const std::string& file, std::initializer_list<const char*> words,
                      const char* also = nullptr) {
    const std::string name = std::filesystem::path(file).filename().string();
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(name) == std::string::npos || (also && line.find(also) == std::string::npos)) continue;
        for (const char* word : words)
            if (line.find(word) != std::string::npos) return true;
    }
    return false;
}

// How a run on a data folder went
struct Run {
    bool ran = false;      // still running once started(game) held, with a window that was asked to end
    int code = -1;         // the exit status (-1: the game never started)
    bool meanwhile = true; // the steps taken before the end went as they should
    std::string output;
};

// How a running game is asked to end: by its window's close request, or by
// Escape as a player would
enum Ending { CLOSE_REQUEST, ESCAPE };

// Steps a case takes in the running game before it is asked to end; false
// when they did not go as they should
using Meanwhile = std::function<bool(GameProgram&)>;

// Starts the game on the data folder in folder on a display of its own, waits
// until started() holds or the game stops, however long that takes, and,
// when it still runs, takes the steps meanwhile, asks it to end and waits
// for its end.
inline Run runAndClose(const TempDir& folder, const std::function<bool(GameProgram&)>& started,
                       Ending ending = CLOSE_REQUEST, const Meanwhile& meanwhile = nullptr) {
    Run run;
    xserver::PrivateServer server(false);
    GameProgram game;
    if (!server.ok() || !game.start(folder.path().c_str())) {
        run.output = "the game or its display did not start\n" + game.output();
        return run;
    }
    // A game that stops by itself is one of the outcomes
    run.ran = game.waitFor([&] { return started(game); }, "the game to start") && game.running() && game.connect();
    if (run.ran && meanwhile) run.meanwhile = meanwhile(game);
    if (run.ran && ending == ESCAPE) game.tap(XK_Escape);
    if (run.ran && ending == CLOSE_REQUEST) game.close();
    run.code = game.finish();
    run.output = game.output();
    return run;
}

} // namespace datafolder
#endif
