#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace gelmira {

// Where a command writes what it prints: the terminal when it runs alone, a
// buffer when the running station runs it for another process and sends the
// text back.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void write(std::string_view bytes) = 0;
    // The text and a line end.
    void line(std::string_view text) {
        write(text);
        write("\n");
    }
};

// Writes through to a stream (stdout, stderr) at once, so that output and
// messages keep their order and nothing waits in a buffer when the process ends.
class StreamSink : public TextSink {
public:
    explicit StreamSink(std::FILE* stream) : stream_(stream) {}
    void write(std::string_view bytes) override {
        std::fwrite(bytes.data(), 1, bytes.size(), stream_);
        std::fflush(stream_);
    }

private:
    std::FILE* stream_;
};

class BufferSink : public TextSink {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

} // namespace gelmira
