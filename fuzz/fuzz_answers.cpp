// Typed answers: any input and any sequence of reads gives, read by read, the outcome, the value
// and the rest of the input that the answer rules give.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "answer_model.h"
#include "token_reader.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes pick the reads, two bits each, in a cycle of eight; the rest is typed.
    const unsigned plan = data[0] | static_cast<unsigned>(data[1]) << 8;
    const std::string_view typed(reinterpret_cast<const char*>(data + 2), size - 2);
    std::FILE* in = fmemopen(const_cast<char*>(typed.data()), typed.size(), "r");
    if (in == nullptr)
        return 0;
    talvane::TokenReader reader(in);
    talvane::fuzz::AnswerModel model(typed);
    for (unsigned n = 0; n < 2 * typed.size() + 4; ++n) {
        talvane::ReadOutcome outcome = talvane::ReadOutcome::stored;
        switch ((plan >> (2 * (n % 8))) & 3u) {
        case 0: {
            int value = 7, expected = 7;
            outcome = reader.read_int(value);
            check(outcome == model.read_int(expected) && value == expected);
            break;
        }
        case 1: {
            double value = 7.0, expected = 7.0;
            outcome = reader.read_double(value);
            // Bit for bit: the sign of a zero counts too.
            check(outcome == model.read_double(expected) && std::memcmp(&value, &expected, sizeof value) == 0);
            break;
        }
        case 2: {
            std::string word = "unchanged", expected = "unchanged";
            outcome = reader.read_word(word);
            check(outcome == model.read_word(expected) && word == expected);
            break;
        }
        default:
            reader.discard_line();
            model.discard_line();
            break;
        }
        if (outcome == talvane::ReadOutcome::end_of_input)
            break;
    }
    // Whatever is left must be what the rules leave.
    std::string rest, expected_rest;
    while (reader.read_word(rest) == talvane::ReadOutcome::stored) {
        check(model.read_word(expected_rest) == talvane::ReadOutcome::stored && rest == expected_rest);
    }
    check(model.read_word(expected_rest) == talvane::ReadOutcome::end_of_input);
    std::fclose(in);
    return 0;
}
