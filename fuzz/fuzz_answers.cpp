// Typed answers: any input, any sequence of reads. A read that stores must consume, values stay
// in range, and the reader never loops or reads past its input.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the reads; the rest is what was typed.
    const unsigned plan = data[0];
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "r");
    if (in == nullptr)
        return 0;
    talvane::AnswerReader reader(in);
    int consecutive_failures = 0;
    for (unsigned n = 0; n < 4 * size + 8 && consecutive_failures < 8; ++n) {
        talvane::ReadOutcome outcome{};
        switch ((plan >> (2 * (n % 4))) & 3u) {
        case 0: {
            int value = 7;
            outcome = reader.read_int(value);
            if (outcome != talvane::ReadOutcome::stored && value != 7)
                std::abort();
            break;
        }
        case 1: {
            double value = 7.0;
            outcome = reader.read_double(value);
            if (outcome == talvane::ReadOutcome::stored ? !std::isfinite(value) : value != 7.0)
                std::abort();
            break;
        }
        case 2: {
            std::string word = "unchanged";
            outcome = reader.read_word(word);
            if (outcome == talvane::ReadOutcome::stored && word.empty())
                std::abort();
            break;
        }
        default:
            reader.discard_line();
            outcome = talvane::ReadOutcome::stored;
            break;
        }
        if (outcome == talvane::ReadOutcome::end_of_input)
            break;
        consecutive_failures = outcome == talvane::ReadOutcome::unconvertible ? consecutive_failures + 1 : 0;
    }
    std::fclose(in);
    return 0;
}
