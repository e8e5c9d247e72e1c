/* Preloaded into the game that a test starts (see GameProgram::start), never
 * into the game as it ships. The test picks the number rand() is seeded
 * with, where the game takes the clock, so that the puzzles' scrambles and
 * the flames come out the same on every run; and it counts the frames the
 * game shows, so that the test can tell a frame it grabs is a new one, and
 * the worlds it builds (each seeds rand() once).
 *   OSTRANE_TEST_SEED    the seed every srand() call uses instead of its own
 *   OSTRANE_TEST_COUNTS  a file of at least 16 bytes: two 64-bit counts, of
 *                        buffer swaps (raised after each one) and of srand()
 *                        calls */
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

static int64_t* counters(void) {
    static int64_t* counter;
    static int tried;
    if (!tried) {
        tried = 1;
        const char* path = getenv("OSTRANE_TEST_COUNTS");
        const int fd = path ? open(path, O_RDWR) : -1;
        if (fd >= 0) {
            void* mapped = mmap(NULL, 2 * sizeof *counter, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            close(fd);
            if (mapped != MAP_FAILED) counter = (int64_t*)mapped;
        }
    }
    return counter;
}

void srand(unsigned seed) {
    static void (*next)(unsigned);
    if (!next) next = (void (*)(unsigned))dlsym(RTLD_NEXT, "srand");
    const char* text = getenv("OSTRANE_TEST_SEED");
    if (text && *text) seed = (unsigned)strtoul(text, NULL, 10);
    next(seed);
    int64_t* counter = counters();
    if (counter) __atomic_add_fetch(&counter[1], 1, __ATOMIC_SEQ_CST);
}

void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    static void (*next)(Display*, GLXDrawable);
    if (!next) next = (void (*)(Display*, GLXDrawable))dlsym(RTLD_NEXT, "glXSwapBuffers");
    next(display, drawable);
    int64_t* counter = counters();
    if (counter) __atomic_add_fetch(&counter[0], 1, __ATOMIC_SEQ_CST);
}
