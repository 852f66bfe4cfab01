// talvane3 ended while it writes its result raster: by a signal sent once its temporary appears,
// or by the file-size limit. Either way the result raster stays the empty file the dataset dialog
// created, its descriptor and the inputs stay as they were, and no temporary is left.
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "grids.h"
#include "river_files.h"
#include "talvane3.h"

namespace talvane::test {
namespace {

// Two lines, so that the fill has no inner pixel to trace and the run reaches the writing at
// once; long enough that the writing of its 32 MB takes a while.
constexpr int long_river_columns = 4'000'000;
const std::string rivers = "images/rivers";
const std::string long_river_answers =
    std::string(river_dataset_answers) + "0 0 10 0 " + std::to_string(long_river_columns - 1) + " 20\n";

void write_long_river(const TempDir& dir)
{
    Raster<unsigned char> mask(2, long_river_columns, 1);
    Raster<unsigned char> centerline(2, long_river_columns, 0);
    for (int j = 0; j < long_river_columns; ++j)
        centerline(0, j) = 1;
    write_river(dir, mask, centerline);
}

// Waits until a file whose name begins with prefix is created in directory; false after limit.
class CreationWatch {
public:
    explicit CreationWatch(const std::string& directory)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), watch_(::inotify_add_watch(fd_, directory.c_str(), IN_CREATE))
    {
    }
    ~CreationWatch() { ::close(fd_); }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;

    bool wait_for(const std::string& prefix, int limit_ms) const
    {
        if (fd_ < 0 || watch_ < 0)
            return false;
        alignas(inotify_event) char events[4096];
        pollfd ready{fd_, POLLIN, 0};
        while (::poll(&ready, 1, limit_ms) > 0) {
            const ssize_t got = ::read(fd_, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && std::string(event->name).starts_with(prefix))
                    return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int fd_;
    int watch_;
};

class ResultWriting : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test_wrapper().empty())
            GTEST_SKIP() << "a checker around the program makes the long river take minutes";
        write_long_river(dir);
        mask = dir.read(rivers + "/m1.raw");
        centerline = dir.read(rivers + "/s1.raw");
    }

    void expect_nothing_half_written() const
    {
        EXPECT_EQ(dir.list(rivers), (std::vector<std::string>{"m1.raw", "m1.txt", "out_talvane_m4.raw",
                                                               "out_talvane_m4.txt", "s1.raw", "s1.txt"}));
        EXPECT_EQ(dir.read(rivers + "/out_talvane_m4.raw").size(), 0u) << "the result raster is not the empty file";
        EXPECT_EQ(dir.read(rivers + "/out_talvane_m4.txt"),
                  "2\n" + std::to_string(long_river_columns) + "\n4\n-2147483648\n2147483647\n5\n");
        EXPECT_TRUE(dir.read(rivers + "/m1.raw") == mask) << "the mask raster changed";
        EXPECT_TRUE(dir.read(rivers + "/s1.raw") == centerline) << "the centerline raster changed";
    }

    TempDir dir;
    std::string mask, centerline;
};

TEST_F(ResultWriting, EndingSignalRemovesTheTemporary)
{
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGXCPU}) {
        SCOPED_TRACE("signal " + std::to_string(signal_number));
        // A run that ends before the signal reaches it has not been caught writing: try again.
        std::optional<Outcome> caught;
        for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
            const CreationWatch watch(dir.at(rivers));
            Child child(talvane3_launch(dir, long_river_answers));
            ASSERT_TRUE(watch.wait_for(".out_talvane_m4.raw.", 60'000)) << "no temporary appeared";
            child.send(signal_number);
            const Outcome out = child.finish(60s);
            if (!out.exited)
                caught = out;
        }
        ASSERT_TRUE(caught) << "the run ended each time before the signal reached it";
        EXPECT_EQ(caught->signal, signal_number);
        expect_nothing_half_written();
    }
}

TEST_F(ResultWriting, FileSizeLimitRemovesTheTemporary)
{
    Launch launch = talvane3_launch(dir, long_river_answers);
    launch.file_size_bytes = 1 << 20;
    const Outcome out = run(launch, 60s);
    EXPECT_FALSE(out.exited);
    EXPECT_EQ(out.signal, SIGXFSZ);
    expect_nothing_half_written();
}

}  // namespace
}  // namespace talvane::test
