// talvane3 on a real pseudo-terminal: with the answers from a file the pauses still wait for keys
// on the terminal, keys are not echoed, each key ends one pause, and the terminal's mode is left as
// it was; a user at the terminal sees every prompt before answering it.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "talvane3.h"

namespace talvane::test {
namespace {

class Terminal : public testing::Test {
protected:
    void SetUp() override
    {
        write_river(dir);
        // An unusual mode, so that restoring it cannot be mistaken for setting a default one.
        termios mode = terminal.mode();
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHOE);
        mode.c_cc[VMIN] = 3;
        mode.c_cc[VTIME] = 7;
        terminal.set_mode(mode);
        before = terminal.mode();
    }
    void TearDown() override { EXPECT_TRUE(same_mode(terminal.mode(), before)) << "the terminal mode changed"; }

    // The run's answers: a missing mask stops after one pause; a size mismatch and the end of the
    // answers need two; an altitude caution besides, three.
    static std::string one_pause() { return "rivers\nnone\n"; }
    std::string two_pauses() const
    {
        dir.write("images/rivers/s1.txt", "2 5 1 0 255 5");
        return river_dataset_answers;
    }
    std::string three_pauses() const { return two_pauses() + "0 0 120.5 0 3 118\n"; }

    TempDir dir;
    PseudoTerminal terminal;
    termios before{};
};

TEST_F(Terminal, PauseWaitsForAKeyWithoutEcho)
{
    Child child(talvane3_launch(dir, one_pause()), terminal.slave_name());
    ASSERT_TRUE(terminal.wait_for_key_mode());
    EXPECT_TRUE(child.running_after(300ms));
    terminal.type("k");
    const Outcome run = child.finish(5s);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.output, shown::banner() + shown::directory_prompt + shown::mask_prompt +
                              shown::no_raster("images/rivers/none.raw"));
    EXPECT_EQ(terminal.sent_back(), "");
}

// A user at the terminal sees each prompt before typing its answer, and the pause after the message.
TEST_F(Terminal, DialogShowsEachPromptBeforeItsAnswer)
{
    Launch launch = talvane3_launch(dir, "");
    launch.at_the_terminal = true;
    Child child(launch, terminal.slave_name());
    // The terminal turns each line end into a carriage return and a line end.
    const auto on_screen = [](std::string text) {
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
            text.replace(at, 1, "\r\n");
        return text;
    };
    EXPECT_EQ(terminal.read_until(on_screen(shown::directory_prompt)),
              on_screen(shown::banner() + shown::directory_prompt));
    terminal.type("rivers\n");
    EXPECT_EQ(terminal.read_until(on_screen(shown::mask_prompt)), on_screen(std::string("rivers\n") + shown::mask_prompt));
    terminal.type("none\n");
    EXPECT_EQ(terminal.read_until(on_screen(shown::no_raster("images/rivers/none.raw"))),
              on_screen("none\n" + shown::no_raster("images/rivers/none.raw")));
    ASSERT_TRUE(terminal.wait_for_key_mode());
    EXPECT_TRUE(child.running_after(300ms));
    terminal.type("k");
    const Outcome run = child.finish(5s);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(terminal.sent_back(), "");
}

TEST_F(Terminal, SignalDuringAPauseLeavesTheModeAsItWas)
{
    Child child(talvane3_launch(dir, one_pause()), terminal.slave_name());
    ASSERT_TRUE(terminal.wait_for_key_mode());
    child.send(SIGTERM);
    const Outcome run = child.finish(5s);
    EXPECT_EQ(run.signal, SIGTERM);
}

TEST_F(Terminal, KeysTypedAheadCount)
{
    terminal.type("abc");
    Child child(talvane3_launch(dir, three_pauses()), terminal.slave_name());
    const Outcome run = child.finish(5s);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 1) << run.errors;
}

TEST_F(Terminal, EveryKeyEndsOnePause)
{
    struct Case {
        const char* name;
        std::string keys;
        bool second_pause_waits;  // whether the keys leave the second pause waiting
    };
    const Case cases[] = {
        {"Ctrl+C is a key", "\x03", true},
        {"cursor key", "\x1b[A", true},
        {"function key with a parameter", "\x1b[15~", true},
        {"function key of the other form", "\x1bOP", true},
        {"escape alone", "\x1b", true},
        {"escape then a letter are two keys", "\x1bq", false},
        {"two letters are two keys", "ab", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child child(talvane3_launch(dir, two_pauses()), terminal.slave_name());
        ASSERT_TRUE(terminal.wait_for_key_mode());
        const std::size_t shown_at_first_pause = child.output_size();
        terminal.type(c.keys);
        if (c.second_pause_waits) {
            EXPECT_TRUE(child.running_after(300ms));
            // A slow run may not have reached the second pause yet: a key typed before it would echo.
            ASSERT_TRUE(child.wrote_past(shown_at_first_pause));
            ASSERT_TRUE(terminal.wait_for_key_mode());
            terminal.type("z");
        }
        // Keys that end both pauses let the run end by itself.
        const Outcome run = child.finish(5s);
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.exit_status, 1) << run.errors;
        EXPECT_EQ(terminal.sent_back(), "");
    }
}

}  // namespace
}  // namespace talvane::test
