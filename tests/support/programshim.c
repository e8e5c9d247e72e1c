/* Preloaded into the game that a test starts (see GameProgram::start), never
 * into the game as it ships. The test picks the number rand() is seeded
 * with, where the game takes the clock, so that the puzzles' scrambles and
 * the flames come out the same on every run; and it counts the frames the
 * game shows, so that the test can tell a frame it grabs is a new one, and
 * the worlds it builds (each seeds rand() once); and it counts the texts the
 * gui hands its renderer at a point with a font, one for each line a label
 * draws, so that a test can tell the work of a frame without a clock.
 *
 * The game's clock is replaced by one that moves exactly one frame's time at
 * each frame shown (and by what a sleep asks for, which the loop only does
 * before its first step), so that whatever moves with time (the sway of the
 * trees and the grass, the flames) shows the same phase in the same frame on
 * every run, however fast the machine draws. The game is still kept from
 * showing more frames a second than its loop's steps. A test may hold
 * the game after a frame until it has grabbed it, and move the clock further
 * at the next frame, to see the phases it chooses.
 *   OSTRANE_TEST_SEED      the seed every srand() call uses instead of its own
 *   OSTRANE_TEST_FRAME_US  the microseconds the clock moves at each frame
 *                          shown; unset or 0 leaves the game its own clock
 *   OSTRANE_TEST_COUNTS    a file of at least 48 bytes: six 64-bit numbers,
 *                          of buffer swaps (raised after each one, once the
 *                          X server has the frame), of srand() calls, of
 *                          those texts (-1 when the game's renderer could not
 *                          be found to count them); written by the test: the
 *                          last frame the game may show before it waits (0
 *                          for none), the microseconds the clock moves at the
 *                          next frame besides the frame's own (set back to 0
 *                          when taken); and the frame the game last waited
 *                          after */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { SWAPS, SEEDS, TEXTS, LIMIT, MOVE_BY, HELD, COUNTS };

static int64_t* counters(void) {
    static int64_t* counter;
    static int tried;
    if (!tried) {
        tried = 1;
        const char* path = getenv("OSTRANE_TEST_COUNTS");
        const int fd = path ? open(path, O_RDWR) : -1;
        if (fd >= 0) {
            void* mapped = mmap(NULL, COUNTS * sizeof *counter, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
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
    if (counter) __atomic_add_fetch(&counter[SEEDS], 1, __ATOMIC_SEQ_CST);
}

/* The game's clock while the test keeps it, in microseconds */
static uint64_t frameLength;
static uint64_t now;

static uint64_t testClock(void) { return __atomic_load_n(&now, __ATOMIC_SEQ_CST); }

static void testSleep(int microseconds) {
    __atomic_add_fetch(&now, (uint64_t)microseconds, __ATOMIC_SEQ_CST);
    usleep((useconds_t)microseconds);
}

static uint64_t wallMicroseconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000 + (uint64_t)t.tv_nsec / 1000;
}

/* The game waits on the test in short sleeps, keeping no core busy */
static void waitBriefly(void) {
    const struct timespec brief = {0, 200000};
    nanosleep(&brief, NULL);
}

void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    static void (*next)(Display*, GLXDrawable);
    if (!next) next = (void (*)(Display*, GLXDrawable))dlsym(RTLD_NEXT, "glXSwapBuffers");
    next(display, drawable);
    int64_t* counter = counters();
    if (!counter) return;
    /* The frame is on the server before the test is told of it */
    XSync(display, False);
    if (frameLength) {
        const int64_t further = __atomic_exchange_n(&counter[MOVE_BY], 0, __ATOMIC_SEQ_CST);
        __atomic_add_fetch(&now, frameLength + (further > 0 ? (uint64_t)further : 0), __ATOMIC_SEQ_CST);
        /* No more frames a second than the game's own loop shows, one a
         * step at the most */
        static uint64_t lastFrame;
        const uint64_t step = 1000000 / 60, wall = wallMicroseconds();
        if (lastFrame && wall < lastFrame + step) usleep((useconds_t)(lastFrame + step - wall));
        lastFrame = wallMicroseconds();
    }
    const int64_t shown = __atomic_add_fetch(&counter[SWAPS], 1, __ATOMIC_SEQ_CST);
    int64_t limit;
    while ((limit = __atomic_load_n(&counter[LIMIT], __ATOMIC_SEQ_CST)) > 0 && shown >= limit) {
        __atomic_store_n(&counter[HELD], shown, __ATOMIC_SEQ_CST);
        waitBriefly();
    }
}

/* The game's loop takes its clock through base::Game::setClock, found by
 * name like the text drawing below */
typedef uint64_t (*Clock)(void);
typedef void (*Sleep)(int);
typedef void (*SetClock)(Clock, Sleep);

/* The game is linked statically with the engine, so the text drawing is
 * found by name in the program's own symbol table and its entry in the
 * renderer's table of virtual functions is replaced by one that counts the
 * call and passes it on. */
typedef struct {
    int x, y;
} Point;
typedef Point (*DrawText)(void* self, const Point* pos, const char* text, int limit, const void* font, float size,
                          int colour);
static DrawText drawText;

static Point countedDrawText(void* self, const Point* pos, const char* text, int limit, const void* font, float size,
                             int colour) {
    int64_t* counter = counters();
    if (counter) __atomic_add_fetch(&counter[TEXTS], 1, __ATOMIC_SEQ_CST);
    return drawText(self, pos, text, limit, font, size, colour);
}

static int programBase(struct dl_phdr_info* info, size_t size, void* base) {
    (void)size;
    *(uintptr_t*)base = info->dlpi_addr; /* the program comes first */
    return 1;
}

/* The address and size of the symbols named, 0 when absent */
static void findSymbols(const char* const* names, Elf64_Sym* found, int count) {
    memset(found, 0, count * sizeof *found);
    const int fd = open("/proc/self/exe", O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        return;
    }
    const char* image = mmap(NULL, st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (image == MAP_FAILED) return;
    const Elf64_Ehdr* header = (const Elf64_Ehdr*)image;
    const Elf64_Shdr* sections = (const Elf64_Shdr*)(image + header->e_shoff);
    for (int s = 0; s < header->e_shnum; ++s) {
        if (sections[s].sh_type != SHT_SYMTAB) continue;
        const Elf64_Sym* symbols = (const Elf64_Sym*)(image + sections[s].sh_offset);
        const char* strings = image + sections[sections[s].sh_link].sh_offset;
        const size_t n = sections[s].sh_size / sizeof *symbols;
        for (size_t i = 0; i < n; ++i)
            for (int k = 0; k < count; ++k)
                if (symbols[i].st_value && strcmp(strings + symbols[i].st_name, names[k]) == 0) found[k] = symbols[i];
    }
    munmap((void*)image, st.st_size);
}

__attribute__((constructor)) static void takeOver(void) {
    int64_t* counter = counters();
    if (!counter) return;
    counter[TEXTS] = -1;
    static const char* const names[] = {"_ZTVN3gui8RendererE", "_ZN3gui8Renderer8drawTextERK5PointPKciPKNS_4FontEfi",
                                        "_ZN4base4Game8setClockEPFmvEPFviE"};
    Elf64_Sym found[3];
    findSymbols(names, found, 3);
    uintptr_t base = 0;
    dl_iterate_phdr(programBase, &base);

    const char* frame = getenv("OSTRANE_TEST_FRAME_US");
    frameLength = frame && *frame ? strtoull(frame, NULL, 10) : 0;
    if (frameLength && found[2].st_value)
        ((SetClock)(base + found[2].st_value))(testClock, testSleep);
    else
        frameLength = 0;

    if (!found[0].st_value || !found[1].st_value) return;
    uintptr_t* table = (uintptr_t*)(base + found[0].st_value);
    const uintptr_t target = base + found[1].st_value;
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    for (size_t i = 0; i < found[0].st_size / sizeof *table; ++i) {
        if (table[i] != target) continue;
        uintptr_t* entry = table + i;
        /* Left writable: the page may hold data the program writes */
        if (mprotect((void*)((uintptr_t)entry & ~(page - 1)), page, PROT_READ | PROT_WRITE) != 0) return;
        drawText = (DrawText)target;
        *entry = (uintptr_t)countedDrawText;
        counter[TEXTS] = 0;
        return;
    }
}
