// Tokens taken one at a time from a text stream, with a lookahead of our own so that a token that
// cannot be converted is left whole for the next read.
#include "token_reader.h"

#include <charconv>

namespace talvane {

namespace {

// Takes the int that peek returns. EOF matches none of these characters, so loops built on this
// test also stop at the end of input.
bool is_white_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

bool is_sign(int c)
{
    return c == '+' || c == '-';
}

// from_chars takes no leading plus sign.
std::string without_plus(std::string token)
{
    if (!token.empty() && token.front() == '+')
        token.erase(0, 1);
    return token;
}

}  // namespace

// Converts the first length characters, which form a token; they are taken only when the
// conversion succeeds, so a value out of range stays unread.
template <class Number>
ReadOutcome TokenReader::store_token(std::size_t length, Number& target)
{
    // The characters must already be in lookahead_; the length functions put them there by peeking
    // past the token's end.
    const std::string token = without_plus(lookahead_.substr(head_, length));
    Number value{};
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // Both tests are needed: from_chars reports a value out of range through error, but a partly
    // converted token only through end.
    if (error != std::errc{} || end != token.data() + token.size())
        return ReadOutcome::unconvertible;
    // Uses the length before the plus sign was dropped: "+12" converts as two characters but takes
    // three.
    take(length);
    target = value;
    return ReadOutcome::stored;
}

int TokenReader::peek(std::size_t ahead)
{
    // Reads only as far as asked. head_ never passes the size, so the unsigned subtraction cannot
    // wrap.
    while (lookahead_.size() - head_ <= ahead) {
        const int c = std::getc(in_);
        if (c == EOF)
            return EOF;
        lookahead_.push_back(static_cast<char>(c));
    }
    // Through unsigned char, so that a byte such as 0xFF comes back as 255 and not as a negative
    // value equal to EOF.
    return static_cast<unsigned char>(lookahead_[head_ + ahead]);
}

// Callers must have peeked at all count characters first, since head_ may not pass the end of
// lookahead_.
void TokenReader::take(std::size_t count)
{
    head_ += count;
    if (head_ == lookahead_.size()) {
        lookahead_.clear();
        head_ = 0;
    } else if (head_ > 4096 && head_ > lookahead_.size() / 2) {
        // Moves fewer characters than were taken since the last shift: with head_ at 5000 of 9000,
        // 4000 move. The cost per character stays constant.
        lookahead_.erase(0, head_);
        head_ = 0;
    }
}

bool TokenReader::skip_white_space()
{
    while (is_white_space(peek(0)))
        take(1);
    return peek(0) != EOF;
}

std::size_t TokenReader::int_length()
{
    std::size_t length = is_sign(peek(0)) ? 1 : 0;
    const std::size_t first_digit = length;
    while (is_digit(peek(length)))
        ++length;
    // A sign alone is no token: "-x" gives 0, while "-12x" gives 3.
    return length == first_digit ? 0 : length;
}

std::size_t TokenReader::double_length()
{
    std::size_t length = is_sign(peek(0)) ? 1 : 0;
    std::size_t mantissa_digits = 0;
    for (; is_digit(peek(length)); ++length)
        ++mantissa_digits;
    if (peek(length) == '.') {
        ++length;
        for (; is_digit(peek(length)); ++length)
            ++mantissa_digits;
    }
    // Digits on either side of the full stop will do: "5." and ".5" pass, "." and "-." do not.
    if (mantissa_digits == 0)
        return 0;
    // An exponent belongs to the number only when at least one digit follows its letter and sign.
    if (peek(length) == 'e' || peek(length) == 'E') {
        // Measured apart from length, so that "2e+x" gives 1 and leaves "e+x" unread, while "2e+3"
        // gives 4.
        std::size_t exponent_end = length + 1;
        if (is_sign(peek(exponent_end)))
            ++exponent_end;
        if (is_digit(peek(exponent_end))) {
            while (is_digit(peek(exponent_end)))
                ++exponent_end;
            length = exponent_end;
        }
    }
    return length;
}

std::size_t TokenReader::word_length()
{
    std::size_t length = 0;
    while (peek(length) != EOF && !is_white_space(peek(length)))
        ++length;
    return length;
}

bool TokenReader::ends_word(std::size_t length)
{
    // For "12abc", read_int stores 12 and leaves "abc"; read_whole_int fails here and leaves all
    // five characters.
    return peek(length) == EOF || is_white_space(peek(length));
}

ReadOutcome TokenReader::read_int(int& target)
{
    // White space skipped here stays taken even when the conversion then fails.
    if (!skip_white_space())
        return ReadOutcome::end_of_input;
    const std::size_t length = int_length();
    return length == 0 ? ReadOutcome::unconvertible : store_token(length, target);
}

ReadOutcome TokenReader::read_double(double& target)
{
    if (!skip_white_space())
        return ReadOutcome::end_of_input;
    const std::size_t length = double_length();
    return length == 0 ? ReadOutcome::unconvertible : store_token(length, target);
}

ReadOutcome TokenReader::read_whole_int(int& target)
{
    if (!skip_white_space())
        return ReadOutcome::end_of_input;
    const std::size_t length = int_length();
    return length == 0 || !ends_word(length) ? ReadOutcome::unconvertible : store_token(length, target);
}

ReadOutcome TokenReader::read_whole_double(double& target)
{
    if (!skip_white_space())
        return ReadOutcome::end_of_input;
    const std::size_t length = double_length();
    return length == 0 || !ends_word(length) ? ReadOutcome::unconvertible : store_token(length, target);
}

ReadOutcome TokenReader::read_word(std::string& target)
{
    if (!skip_white_space())
        return ReadOutcome::end_of_input;
    const std::size_t length = word_length();
    // Copied before take, which may clear or shift lookahead_. The word has at least one
    // character, as skip_white_space stopped on one.
    target = lookahead_.substr(head_, length);
    take(length);
    return ReadOutcome::stored;
}

std::string TokenReader::peek_word()
{
    // Leading white space is taken, line ends included, so a discard_line that follows drops the
    // line holding this word.
    return skip_white_space() ? lookahead_.substr(head_, word_length()) : std::string();
}

void TokenReader::discard_line()
{
    // Characters already looked ahead come before those still in the stream, so the line end is
    // sought here first.
    const std::size_t line_end = lookahead_.find('\n', head_);
    if (line_end != std::string::npos) {
        take(line_end + 1 - head_);
        return;
    }
    // With no line end held, everything here belongs to the current line; the rest is read past
    // without being stored.
    lookahead_.clear();
    head_ = 0;
    int c = std::getc(in_);
    while (c != EOF && c != '\n')
        c = std::getc(in_);
}

void TokenReader::skip_prefix(const std::string& prefix)
{
    // A mismatch partway takes nothing, as the characters compared stay in lookahead_.
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (peek(k) != static_cast<unsigned char>(prefix[k]))
            return;
    take(prefix.size());
}

}  // namespace talvane
