// The answer rules restated over a string held whole, with the C library's own conversions, so
// that the fuzz targets can compare the streaming reader with it read by read.
#ifndef TALVANE_FUZZ_ANSWER_MODEL_H
#define TALVANE_FUZZ_ANSWER_MODEL_H

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "token_reader.h"

namespace talvane::fuzz {

// at_ is the offset of the next unread character. A read that returns unconvertible leaves the
// target alone and at_ on the token's first character, past the white space, so the next read
// meets the same token. The text is only viewed and must outlive the model.
class AnswerModel {
public:
    explicit AnswerModel(std::string_view text) : text_(text) {}

    ReadOutcome read_int(int& target)
    {
        if (!skip_white_space())
            return ReadOutcome::end_of_input;
        // Takes the longest run of digits after an optional sign: "12abc" gives 12 and leaves
        // "abc", while "-" has no digit and is unconvertible.
        const std::size_t end = digits_from(signed_from(at_));
        if (end == signed_from(at_))
            return ReadOutcome::unconvertible;
        // Copied because strtoll needs a terminating null, which a view does not promise.
        const std::string token(text_.substr(at_, end - at_));
        // strtoll sets errno only on failure, so an old ERANGE would otherwise be taken for this
        // token's.
        errno = 0;
        const long long value = std::strtoll(token.c_str(), nullptr, 10);
        if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
            return ReadOutcome::unconvertible;
        target = static_cast<int>(value);
        at_ = end;
        return ReadOutcome::stored;
    }

    ReadOutcome read_double(double& target)
    {
        if (!skip_white_space())
            return ReadOutcome::end_of_input;
        const std::size_t integer_start = signed_from(at_);
        std::size_t end = digits_from(integer_start);
        // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
        bool has_digit = end > integer_start;
        if (char_at(end) == '.') {
            const std::size_t fraction_end = digits_from(end + 1);
            has_digit = has_digit || fraction_end > end + 1;
            end = fraction_end;
        }
        if (!has_digit)
            return ReadOutcome::unconvertible;
        // The exponent belongs to the number only if it has digits: "1e+" gives 1 and leaves "e+".
        if (char_at(end) == 'e' || char_at(end) == 'E') {
            const std::size_t exponent_digits = signed_from(end + 1);
            if (digits_from(exponent_digits) > exponent_digits)
                end = digits_from(exponent_digits);
        }
        // Cutting the token out first keeps strtod from taking forms the scan does not accept,
        // such as "inf" or "0x1".
        const std::string token(text_.substr(at_, end - at_));
        errno = 0;
        const double value = std::strtod(token.c_str(), nullptr);
        // Beyond the range of a double, or so small that nothing of it is left.
        if (std::isinf(value) || (value == 0.0 && errno == ERANGE))
            return ReadOutcome::unconvertible;
        target = value;
        at_ = end;
        return ReadOutcome::stored;
    }

    ReadOutcome read_word(std::string& target)
    {
        if (!skip_white_space())
            return ReadOutcome::end_of_input;
        std::size_t end = at_;
        while (end < text_.size() && !white(text_[end]))
            ++end;
        target = text_.substr(at_, end - at_);
        at_ = end;
        return ReadOutcome::stored;
    }

    // Starts at at_ without skipping white space, so after a number it drops just the rest of that
    // line, newline included.
    void discard_line()
    {
        const std::size_t line_end = text_.find('\n', at_);
        at_ = line_end == std::string_view::npos ? text_.size() : line_end + 1;
    }

private:
    static bool white(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    static bool digit(int c) { return c >= '0' && c <= '9'; }
    // -1 past the end matches no character, which stops digits_from there; the unsigned cast keeps
    // byte 0xFF at 255, distinct from it.
    int char_at(std::size_t at) const { return at < text_.size() ? static_cast<unsigned char>(text_[at]) : -1; }
    std::size_t signed_from(std::size_t at) const { return char_at(at) == '+' || char_at(at) == '-' ? at + 1 : at; }
    std::size_t digits_from(std::size_t at) const
    {
        while (digit(char_at(at)))
            ++at;
        return at;
    }
    bool skip_white_space()
    {
        while (at_ < text_.size() && white(text_[at_]))
            ++at_;
        return at_ < text_.size();
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace talvane::fuzz

#endif
