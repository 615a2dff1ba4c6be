// Forced into every unit of JsonCpp and TinyXML when scripts/bootstrap-deps
// builds them (-include), so that the streams they name are light ones.
//
// Both libraries reach for standard streams: JsonCpp formats its assertion
// messages and parses numbers through string streams and offers stream
// readers and writers; TinyXML offers reading a document from an std::istream
// (a virtual function, so always linked). Any standard stream constructs an
// std::locale, and the first std::locale brings in every facet of the C++
// runtime for char and wchar_t in both string ABIs: about 650 KB of a program
// that needs none of it. (The linker cannot drop unused code of the runtime:
// every function's unwind entry keeps it alive.)
//
// The stream names the libraries use are redirected here to small classes
// that do what the libraries ask of them: gather text, hand it out character
// by character, and read one number in the C locale's format. The standard
// headers are included first, so they are untouched; <iostream> is left out,
// since neither library writes to a console and its static initialiser would
// bring the locale back. The program itself calls none of the stream
// functions of either library.
#ifndef MINISETUP_LIGHT_STREAMS_H
#define MINISETUP_LIGHT_STREAMS_H

#define _GLIBCXX_IOSTREAM 1

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <iomanip>
#include <iosfwd>
#include <istream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <stack>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace std {

// Text written to a stream, kept in memory.
class minisetup_light_ostream {
public:
    minisetup_light_ostream() = default;
    minisetup_light_ostream(const minisetup_light_ostream&) = delete;
    minisetup_light_ostream& operator=(const minisetup_light_ostream&) = delete;
    virtual ~minisetup_light_ostream() = default;

    minisetup_light_ostream& operator<<(const char* text)
    {
        text_ += text ? text : "(null)";
        return *this;
    }
    template <class Traits, class Alloc>
    minisetup_light_ostream& operator<<(const basic_string<char, Traits, Alloc>& text)
    {
        text_.append(text.data(), text.size());
        return *this;
    }
    minisetup_light_ostream& operator<<(char c)
    {
        text_ += c;
        return *this;
    }
    minisetup_light_ostream& operator<<(long long value) { return Format("%lld", value); }
    minisetup_light_ostream& operator<<(unsigned long long value) { return Format("%llu", value); }
    minisetup_light_ostream& operator<<(int value) { return *this << static_cast<long long>(value); }
    minisetup_light_ostream& operator<<(unsigned value) { return *this << static_cast<unsigned long long>(value); }
    minisetup_light_ostream& operator<<(long value) { return *this << static_cast<long long>(value); }
    minisetup_light_ostream& operator<<(unsigned long value)
    {
        return *this << static_cast<unsigned long long>(value);
    }
    minisetup_light_ostream& operator<<(double value) { return Format("%.17g", value); }

    minisetup_light_ostream& write(const char* data, streamsize count)
    {
        if (count > 0) text_.append(data, size_t(count));
        return *this;
    }
    minisetup_light_ostream& flush() { return *this; }
    bool good() const { return true; }
    explicit operator bool() const { return true; }
    bool operator!() const { return false; }

    string str() const { return text_; }

private:
    template <class Value>
    minisetup_light_ostream& Format(const char* format, Value value)
    {
        char buffer[64];
        int length = snprintf(buffer, sizeof buffer, format, value);
        if (length > 0) text_.append(buffer, std::min<size_t>(size_t(length), sizeof buffer - 1));
        return *this;
    }

    string text_;
};

// A text handed out character by character, as an std::istream does.
class minisetup_light_istream {
public:
    minisetup_light_istream() = default;
    explicit minisetup_light_istream(string text) : text_(std::move(text)) {}
    minisetup_light_istream(const minisetup_light_istream&) = delete;
    minisetup_light_istream& operator=(const minisetup_light_istream&) = delete;
    virtual ~minisetup_light_istream() = default;

    bool good() const { return !failed_ && !eof_; }
    bool eof() const { return eof_; }
    bool fail() const { return failed_; }
    explicit operator bool() const { return !failed_; }
    bool operator!() const { return failed_; }

    int peek()
    {
        if (position_ >= text_.size()) {
            eof_ = true;
            return EOF;
        }
        return static_cast<unsigned char>(text_[position_]);
    }
    int get()
    {
        int c = peek();
        if (c == EOF)
            failed_ = true;
        else
            ++position_;
        return c;
    }

    // One number in the C locale's format (strtod), after leading blanks as
    // a stream skips them. Fails, as a stream does, when nothing is read or
    // the value is too large for a double.
    minisetup_light_istream& operator>>(double& value)
    {
        const char* start = text_.c_str() + position_;
        char* end = nullptr;
        errno = 0;
        double read = strtod(start, &end);
        if (end == start) {
            failed_ = true;
            value = 0.0;
            return *this;
        }
        position_ += size_t(end - start);
        if (position_ >= text_.size()) eof_ = true;
        if (errno == ERANGE && std::fabs(read) == HUGE_VAL) {
            failed_ = true;
            value = read > 0 ? numeric_limits<double>::max() : -numeric_limits<double>::max();
            return *this;
        }
        value = read;
        return *this;
    }

    // What is left, for a writer that copies a whole stream (stream << in.rdbuf()).
    const minisetup_light_istream* rdbuf() const { return this; }
    string rest() const { return position_ < text_.size() ? text_.substr(position_) : string(); }
    // Takes one character for an iterator over the stream.
    bool next(char* c)
    {
        int got = get();
        if (got == EOF) return false;
        *c = static_cast<char>(got);
        return true;
    }

private:
    string text_;
    size_t position_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

inline minisetup_light_ostream& operator<<(minisetup_light_ostream& out, const minisetup_light_istream* in)
{
    return in ? out << in->rest() : out;
}

template <class Char, class Traits, class Alloc>
class minisetup_light_ostringstream : public minisetup_light_ostream {
};

template <class Char, class Traits, class Alloc>
class minisetup_light_istringstream : public minisetup_light_istream {
public:
    explicit minisetup_light_istringstream(const basic_string<Char, Traits, Alloc>& text)
        : minisetup_light_istream(string(text.data(), text.size()))
    {
    }
};

// Reads a light stream to its end: istreambuf_iterator<char>(in), {}.
template <class Char, class Traits = char_traits<Char>>
class minisetup_light_istreambuf_iterator {
public:
    using iterator_category = input_iterator_tag;
    using value_type = Char;
    using difference_type = ptrdiff_t;
    using pointer = const Char*;
    using reference = Char;

    minisetup_light_istreambuf_iterator() = default;
    minisetup_light_istreambuf_iterator(minisetup_light_istream& in) : in_(&in) { Advance(); }

    Char operator*() const { return current_; }
    minisetup_light_istreambuf_iterator& operator++()
    {
        Advance();
        return *this;
    }
    minisetup_light_istreambuf_iterator operator++(int)
    {
        minisetup_light_istreambuf_iterator before = *this;
        Advance();
        return before;
    }
    bool operator==(const minisetup_light_istreambuf_iterator& other) const { return AtEnd() == other.AtEnd(); }
    bool operator!=(const minisetup_light_istreambuf_iterator& other) const { return !(*this == other); }

private:
    void Advance()
    {
        if (in_ && !in_->next(&current_)) in_ = nullptr;
    }
    bool AtEnd() const { return in_ == nullptr; }

    minisetup_light_istream* in_ = nullptr;
    Char current_ = Char();
};

}  // namespace std

#define basic_ostringstream minisetup_light_ostringstream
#define basic_istringstream minisetup_light_istringstream
#define ostream minisetup_light_ostream
#define istream minisetup_light_istream
#define istreambuf_iterator minisetup_light_istreambuf_iterator

#endif
