// Token rules of the answer reader: what each read stores, and what it leaves for the next one.
#include "token_reader.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvane {
namespace {

// Runs short texts through a TokenReader and compares both the results of the reads and the words
// left behind. Each case's text goes into its own temporary file, apply runs the case's directive
// letters in order on one reader, and the strings it returns must match the expected list. What
// remains is then read out word by word. The stream position carries over from one directive to
// the next, so the order of the letters is part of the case.
constexpr int untouched_int = 4242;
constexpr double untouched_double = 42.42;

std::string shortest(double value)
{
    char text[32];
    // Without a format or precision, to_chars writes the shortest text that reads back as the same
    // double, so 1e3 becomes 1000 and 2.5E-3 becomes 0.0025. It adds no terminator; the returned
    // pointer marks the end of the string. The longest such text has 24 characters, so 32 are
    // enough.
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

std::string unstored(ReadOutcome outcome, bool target_untouched)
{
    const std::string mark = outcome == ReadOutcome::end_of_input ? "$" : "!";
    // No expected list holds the longer text, so a failed read that overwrote its target fails the
    // comparison and says why.
    return target_untouched ? mark : mark + " (target changed)";
}

// Runs one directive: d = %d, f = %lf, s = %s, x = drop the rest of the line; D and F = %d and
// %lf for an answer that must be the whole word, p = the next word, left unread. A stored value
// is recorded as text, an unconvertible answer as !, the end of input as $.
std::string apply(TokenReader& reader, char directive)
{
    switch (directive) {
    case 'd':
    case 'D': {
        int value = untouched_int;
        // On 12abc the two reads differ: d gives 12 and leaves abc, while D gives ! and leaves the
        // whole word.
        const ReadOutcome outcome = directive == 'd' ? reader.read_int(value) : reader.read_whole_int(value);
        return outcome == ReadOutcome::stored ? std::to_string(value) : unstored(outcome, value == untouched_int);
    }
    case 'f':
    case 'F': {
        double value = untouched_double;
        const ReadOutcome outcome = directive == 'f' ? reader.read_double(value) : reader.read_whole_double(value);
        return outcome == ReadOutcome::stored ? shortest(value) : unstored(outcome, value == untouched_double);
    }
    case 'p': {
        const std::string word = reader.peek_word();
        // The brackets keep an empty word visible: at the end of input the result is <>.
        return "<" + word + ">";
    }
    case 's': {
        // Not empty at the start, so a read that clears the word and then fails is noticed too.
        std::string word = "untouched";
        const ReadOutcome outcome = reader.read_word(word);
        return outcome == ReadOutcome::stored ? "'" + word + "'" : unstored(outcome, word == "untouched");
    }
    // Any letter not listed above lands here, so a mistyped directive drops a line instead of
    // reporting an error. The dash keeps one result per directive.
    default:
        reader.discard_line();
        return "-";
    }
}

struct Case {
    const char* name;
    std::string input;
    const char* directives;
    std::vector<std::string> expected;
    std::string unread;  // the words that remain, each followed by a blank
};

TEST(TokenReader, FollowsTheTokenRules)
{
    const std::string long_word(300, 'w');
    // For example, "-x +" with dsd: the first d finds a sign without digits and gives !, s then
    // reads '-x' whole, the last d gives ! for the lone sign, and "+ " is left unread.
    const Case cases[] = {
        {"two answers on one line", "12 34\n", "dd", {"12", "34"}, ""},
        {"letters after digits stay", "12abc\n", "d", {"12"}, "abc "},
        {"letters meet every number read", "abc\n", "ddfs", {"!", "!", "!", "'abc'"}, ""},
        {"empty lines before a token", "\n\n  \t\n  7\n", "d", {"7"}, ""},
        {"signs", "+5 -0 -7\n", "ddd", {"5", "0", "-7"}, ""},
        {"sign without digits stays whole", "-x +\n", "dsd", {"!", "'-x'", "!"}, "+ "},
        {"32-bit limits", "2147483647 -2147483648\n", "dd", {"2147483647", "-2147483648"}, ""},
        {"beyond 32 bits stays unread", "2147483648 -2147483649\n", "d", {"!"}, "2147483648 -2147483649 "},
        {"far beyond 32 bits", "99999999999999999999999\n", "d", {"!"}, "99999999999999999999999 "},
        {"empty input", "", "dfs", {"$", "$", "$"}, ""},
        {"only white space", "  \n\n", "d", {"$"}, ""},
        {"last answer without a line end", "7", "dd", {"7", "$"}, ""},
        {"integer read stops at a full stop", "3.5\n", "d", {"3"}, ".5 "},
        {"comma is no decimal point", "100,5\n", "f", {"100"}, ",5 "},
        {"whole number as a real", "95\n", "f", {"95"}, ""},
        {"fraction", "-0.255 120.5\n", "ff", {"-0.255", "120.5"}, ""},
        {"fraction without whole part", ".5 -.25\n", "ff", {"0.5", "-0.25"}, ""},
        {"whole part without fraction", "5.\n", "f", {"5"}, ""},
        {"full stop alone stays", ".\n", "f", {"!"}, ". "},
        {"sign and full stop without digits stay", "-.x\n", "f", {"!"}, "-.x "},
        {"exponent", "1e3 2.5E-3 +4e+1\n", "fff", {"1000", "0.0025", "40"}, ""},
        {"exponent letter without digits stays", "1e\n", "f", {"1"}, "e "},
        {"exponent sign without digits stays", "1e+\n", "f", {"1"}, "e+ "},
        {"capital exponent letter and sign without digits stay", "2E-x\n", "f", {"2"}, "E-x "},
        {"exponent then letters", "1e+2x\n", "f", {"100"}, "x "},
        {"no infinity", "inf\n", "f", {"!"}, "inf "},
        {"no nan", "nan\n", "f", {"!"}, "nan "},
        {"no hexadecimal", "0x10\n", "f", {"0"}, "x10 "},
        {"beyond the range of a real stays unread", "1e999\n", "f", {"!"}, "1e999 "},
        {"a real where an integer is asked", "1e5\n", "d", {"1"}, "e5 "},
        {"word ends at a blank", "my river\n", "ss", {"'my'", "'river'"}, ""},
        {"word of any length", long_word + "\n", "s", {"'" + long_word + "'"}, ""},
        {"word ends at a tab or line end", "a\tb\nc", "sss", {"'a'", "'b'", "'c'"}, ""},
        {"dropping the rest of a line", "12 junk\n34\n", "dxd", {"12", "-", "34"}, ""},
        {"dropping an unconvertible line", "abc def\n5\n", "dxd", {"!", "-", "5"}, ""},
        {"dropping a line that ends the input", "junk", "xs", {"-", "$"}, ""},
        {"dropping at a line end drops only that line end", "5\n6\n", "dxd", {"5", "-", "6"}, ""},
        {"dropping a long line after a long token", std::string(100000, '9') + " x\n5\n", "dxd", {"!", "-", "5"}, ""},
        {"whole-word numbers", "12 -3 1e2 .5\n", "DDFF", {"12", "-3", "100", "0.5"}, ""},
        {"a number followed by more of the word stays whole", "12abc\n1e0\n12,5\n0x10\n", "DxDxFxFx",
         {"!", "-", "!", "-", "!", "-", "!", "-"}, ""},
        {"the word that stays is the one seen", "  12,5 7\n", "pFp", {"<12,5>", "!", "<12,5>"}, "12,5 7 "},
        {"no word to see at the end", " \n", "p", {"<>"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* in = std::tmpfile();
        // Ends the whole test, not just this case.
        ASSERT_NE(in, nullptr);
        std::fwrite(c.input.data(), 1, c.input.size(), in);
        // The stream was just written; it must be repositioned before it can be read, and reading
        // has to begin at the first byte.
        std::rewind(in);
        TokenReader reader(in);
        std::vector<std::string> got;
        for (const char* d = c.directives; *d != '\0'; ++d)
            got.push_back(apply(reader, *d));
        // An EXPECT lets the case go on after a mismatch, so the unread words are still compared
        // and the file is still closed.
        EXPECT_EQ(got, c.expected);
        std::string unread;
        // Stops at the first outcome other than stored. The original white space is lost here, so
        // "  12,5 7\n" compares as "12,5 7 ".
        for (std::string word; reader.read_word(word) == ReadOutcome::stored;)
            unread += word + " ";
        EXPECT_EQ(unread, c.unread);
        std::fclose(in);
    }
}

}  // namespace
}  // namespace talvane
