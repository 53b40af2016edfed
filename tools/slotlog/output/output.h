// Standard output (or a file) through one large buffer: written in big pieces while
// reading a file, and after every entry while following one.
#ifndef SLOTLOG_TOOLS_OUTPUT_H
#define SLOTLOG_TOOLS_OUTPUT_H

#include <stddef.h>
#include <stdio.h>

#include <string>
#include <vector>

class Output {
public:
    // Writes to `file`: standard output unless told otherwise.
    explicit Output(FILE* file = stdout);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Room for `count` more bytes at the returned pointer; Commit(end) then
    // keeps what was written up to `end`.
    char* Reserve(size_t count);
    void Commit(char* end) { used_ = static_cast<size_t>(end - buffer_.data()); }

    void Write(const char* data, size_t count);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    void Put(char c) { Write(&c, 1); }

    // Ends an entry: with per-entry flushing on (following), it goes out now.
    void EndEntry();
    void SetFlushEachEntry(bool on) { flushEachEntry_ = on; }
    void Flush();

    // A write failed (a closed pipe): nothing more is worth doing.
    bool Failed() const { return failed_; }

private:
    std::vector<char> buffer_;
    size_t used_ = 0;
    FILE* file_;
    bool flushEachEntry_ = false;
    bool failed_ = false;
};

// Makes standard output and standard error binary (no CR added on Windows)
// and unbuffered, as every output goes through an Output or in whole lines.
void PrepareStandardStreams();

#endif  // SLOTLOG_TOOLS_OUTPUT_H
