// Tokens taken from a text stream one at a time, the way a formatted read takes them: what a read
// leaves stays for the next one, and a token that cannot be converted stays unread. The console's
// answers and the descriptors' integers are read by the same rules.
#ifndef TALVANE_CORE_TOKEN_READER_H
#define TALVANE_CORE_TOKEN_READER_H

#include <cstdio>
#include <string>

namespace talvane {

enum class ReadOutcome {
    stored,         // a token was converted and stored
    unconvertible,  // the next characters cannot begin a token: nothing stored, nothing taken
    end_of_input,   // the stream ended before a token began: nothing stored
};

class TokenReader {
public:
    explicit TokenReader(std::FILE* in) : in_(in) {}

    // An optional sign and decimal digits. A value outside the 32-bit range is unconvertible:
    // nothing is stored and the digits stay unread.
    ReadOutcome read_int(int& target);
    // A decimal number: optional sign, digits, optional full stop and fraction, optional exponent.
    // No inf, nan or hexadecimal forms.
    ReadOutcome read_double(double& target);
    // A run of characters other than white space, whatever its length.
    ReadOutcome read_word(std::string& target);
    // As read_int and read_double, for an answer that must be a number and nothing else: a number
    // followed by anything but white space is unconvertible, and the whole word stays unread.
    ReadOutcome read_whole_int(int& target);
    ReadOutcome read_whole_double(double& target);
    // The next word, left unread; empty at the end of input.
    std::string peek_word();
    // Drops what is left of the current line, its line end included.
    void discard_line();
    // Takes these characters when the input begins with them.
    void skip_prefix(const std::string& prefix);

private:
    int peek(std::size_t ahead);
    void take(std::size_t count);
    bool skip_white_space();  // false at the end of input
    std::size_t int_length();     // of the integer token at the front, 0 when none
    std::size_t double_length();  // of the number token at the front, 0 when none
    std::size_t word_length();
    bool ends_word(std::size_t length);
    template <class Number>
    ReadOutcome store_token(std::size_t length, Number& target);

    std::FILE* in_;
    // Characters read from in_ and not yet taken: those from head_ on. Taking only moves head_, so
    // that dropping a long line costs no more than reading it.
    std::string lookahead_;
    std::size_t head_ = 0;
};

}  // namespace talvane

#endif
