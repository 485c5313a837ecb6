// The about box's memory figures from a /proc/meminfo text.
#include "common/systemmemory.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

TEST(SystemMemory, FiguresFromMeminfo)
{
    struct Case {
        const char* name;
        const char* meminfo;
        const char* physMem; ///< nullptr: no figures
        const char* load;
    };
    // Load is the part of the total that is not available. NoAvailable: 200 + 50 + 150 = 400 of
    // 1000 kB count as available, so 600 are in use, 60 %. In TwoGiB the MemFree line plays no
    // part because MemAvailable is there: half of the total, 50 %.
    const Case cases[] = {
        {"TwoGiB", "MemTotal:        2097152 kB\nMemFree:  100 kB\nMemAvailable:    1048576 kB\n", "2,097,152 KB",
         "50 %"},
        {"Small", "MemTotal: 512 kB\nMemAvailable: 512 kB\n", "512 KB", "0 %"},
        {"Million", "MemTotal: 1048576000 kB\nMemAvailable: 0 kB\n", "1,048,576,000 KB", "100 %"},
        // An old kernel without MemAvailable: free, buffers and cache count as available.
        {"NoAvailable", "MemTotal: 1000 kB\nMemFree: 200 kB\nBuffers: 50 kB\nCached: 150 kB\n", "1,000 KB", "60 %"},
        {"NoTotal", "MemFree: 200 kB\n", nullptr, nullptr},
        {"Garbage", "MemTotal: lots\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<SystemMemory> memory = parseMeminfo(QByteArray(c.meminfo));
        // A text without a usable MemTotal has to give an empty optional, which must not be
        // dereferenced below.
        if (!c.physMem) {
            EXPECT_FALSE(memory) << c.name;
            continue;
        }
        ASSERT_TRUE(memory) << c.name;
        EXPECT_EQ(memory->physMemText(), QString::fromLatin1(c.physMem)) << c.name;
        EXPECT_EQ(memory->loadText(), QString::fromLatin1(c.load)) << c.name;
    }
    // Reads the running machine, whose figures are not known here, so it asks only for a total
    // above zero.
    const SystemMemory here = systemMemory();
    EXPECT_GT(here.totalBytes, 0u) << "this computer's /proc/meminfo";
}

} // namespace
