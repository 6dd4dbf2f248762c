// The log reader as first designed: one read call per UTF-16 character. The buffered
// CCSVReader must return exactly the same lines; tests, the fuzzer and the benchmark
// compare against this.
#pragma once

#include <string>

#include <fcntl.h>
#include <unistd.h>

class OneCharReader {
public:
    explicit OneCharReader(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        char skipped[4];
        if (m_fd >= 0 && ::read(m_fd, skipped, sizeof skipped) < 0) Close();
    }
    ~OneCharReader() { Close(); }
    OneCharReader(const OneCharReader&) = delete;
    OneCharReader& operator=(const OneCharReader&) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    // Up to the next line feed (not stored) or the end of the file.
    int ReadLine(std::u16string& line) {
        line.clear();
        char16_t ch = 0;
        while (NextChar(ch) && ch != u'\n') line.push_back(ch);
        return static_cast<int>(line.size());
    }
    // Until the text ends with terminator (an empty one never matches) or, unless
    // acrossLines, a line feed; either stays in the line.
    int ReadLine(std::u16string& line, const std::u16string& terminator, bool acrossLines) {
        line.clear();
        char16_t ch = 0;
        while (NextChar(ch)) {
            line.push_back(ch);
            if (ch == u'\n' && !acrossLines) break;
            if (!terminator.empty() && line.ends_with(terminator)) break;
        }
        return static_cast<int>(line.size());
    }

private:
    bool NextChar(char16_t& ch) {
        unsigned char bytes[2];
        if (m_fd < 0 || ::read(m_fd, bytes, 2) != 2) return false;
        ch = static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
        return true;
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
};
