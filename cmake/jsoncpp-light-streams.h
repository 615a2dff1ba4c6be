// Forced into every JsonCpp unit when scripts/bootstrap-deps builds it
// (-include), so that the library's string streams are light ones.
//
// JsonCpp formats its assertion messages and parses numbers through
// std::ostringstream and std::istringstream. Any standard stream constructs a
// std::locale, and the first std::locale brings in every facet of the C++
// runtime for char and wchar_t in both string ABIs: about 650 KB of a program
// that needs none of it. The two stream types JsonCpp names (Json::OStringStream
// and Json::IStringStream, spelled std::basic_ostringstream and
// std::basic_istringstream in its configuration) are redirected here to small
// classes that do what the library asks of them: gather text, and read one
// number in the C locale's format. The standard headers are included first,
// so they are untouched; <iostream> is left out, since the library writes to no
// console and its static initialiser would bring the locale back.
#ifndef MINISETUP_JSONCPP_LIGHT_STREAMS_H
#define MINISETUP_JSONCPP_LIGHT_STREAMS_H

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

template <class Char, class Traits, class Alloc>
class minisetup_light_ostringstream {
public:
    using string_type = basic_string<Char, Traits, Alloc>;

    minisetup_light_ostringstream() = default;
    minisetup_light_ostringstream(const minisetup_light_ostringstream&) = delete;
    minisetup_light_ostringstream& operator=(const minisetup_light_ostringstream&) = delete;

    minisetup_light_ostringstream& operator<<(const Char* text)
    {
        text_ += text ? text : "(null)";
        return *this;
    }
    minisetup_light_ostringstream& operator<<(const string_type& text)
    {
        text_ += text;
        return *this;
    }
    minisetup_light_ostringstream& operator<<(Char c)
    {
        text_ += c;
        return *this;
    }
    minisetup_light_ostringstream& operator<<(long long value) { return Format("%lld", value); }
    minisetup_light_ostringstream& operator<<(unsigned long long value) { return Format("%llu", value); }
    minisetup_light_ostringstream& operator<<(int value) { return *this << static_cast<long long>(value); }
    minisetup_light_ostringstream& operator<<(unsigned value)
    {
        return *this << static_cast<unsigned long long>(value);
    }
    minisetup_light_ostringstream& operator<<(long value) { return *this << static_cast<long long>(value); }
    minisetup_light_ostringstream& operator<<(unsigned long value)
    {
        return *this << static_cast<unsigned long long>(value);
    }
    minisetup_light_ostringstream& operator<<(double value) { return Format("%.17g", value); }
    // Reading a whole stream buffer (JsonCpp's parseFromStream).
    minisetup_light_ostringstream& operator<<(basic_streambuf<Char, Traits>* buffer)
    {
        if (buffer) {
            for (auto c = buffer->sbumpc(); !Traits::eq_int_type(c, Traits::eof()); c = buffer->sbumpc())
                text_ += Traits::to_char_type(c);
        }
        return *this;
    }
    // A StreamWriter writes into a real std::ostream (JsonCpp's writeString):
    // the address of this stream is one, whose text str() then returns.
    basic_ostream<Char, Traits>* operator&()
    {
        if (!real_) real_.reset(new basic_ostringstream<Char, Traits, Alloc>());
        return real_.get();
    }

    string_type str() const { return real_ ? text_ + real_->str() : text_; }

private:
    template <class Value>
    minisetup_light_ostringstream& Format(const char* format, Value value)
    {
        char buffer[64];
        int length = snprintf(buffer, sizeof buffer, format, value);
        if (length > 0) text_.append(buffer, buffer + std::min<size_t>(size_t(length), sizeof buffer - 1));
        return *this;
    }

    string_type text_;
    unique_ptr<basic_ostringstream<Char, Traits, Alloc>> real_;
};

template <class Char, class Traits, class Alloc>
class minisetup_light_istringstream {
public:
    using string_type = basic_string<Char, Traits, Alloc>;

    explicit minisetup_light_istringstream(const string_type& text) : text_(text) {}
    minisetup_light_istringstream(const minisetup_light_istringstream&) = delete;
    minisetup_light_istringstream& operator=(const minisetup_light_istringstream&) = delete;

    // One number in the C locale's format (strtod), skipping leading blanks
    // as a stream does. Fails, as a stream does, when nothing is read or the
    // value is too large for a double.
    minisetup_light_istringstream& operator>>(double& value)
    {
        const char* start = text_.c_str() + position_;
        char* end = nullptr;
        errno = 0;
        double read = strtod(start, &end);
        if (end == start || (errno == ERANGE && std::fabs(read) == HUGE_VAL)) {
            failed_ = true;
            value = end == start ? 0.0 : (read > 0 ? numeric_limits<double>::max() : -numeric_limits<double>::max());
            return *this;
        }
        value = read;
        position_ += size_t(end - start);
        return *this;
    }

    explicit operator bool() const { return !failed_; }
    bool operator!() const { return failed_; }

private:
    string_type text_;
    size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace std

#define basic_ostringstream minisetup_light_ostringstream
#define basic_istringstream minisetup_light_istringstream

#endif
