#include "output/output.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const size_t kCapacity = 1 << 20;

}  // namespace

Output::Output(FILE* file) : buffer_(kCapacity), file_(file) {}

Output::~Output() { Flush(); }

char* Output::Reserve(size_t count) {
    if (used_ + count > buffer_.size()) {
        Flush();
        if (count > buffer_.size()) buffer_.resize(count);
    }
    return buffer_.data() + used_;
}

void Output::Write(const char* data, size_t count) {
    char* at = Reserve(count);
    memcpy(at, data, count);
    Commit(at + count);
}

void Output::EndEntry() {
    if (flushEachEntry_) Flush();
}

void Output::Flush() {
    if (used_ == 0) return;
    const char* at = buffer_.data();
    size_t left = used_;
    while (!failed_) {
        size_t put = fwrite(at, 1, left, file_);
        at += put;
        left -= put;
        if (left == 0 && fflush(file_) == 0) break;
        // A stop signal interrupts a write to a full pipe: the rest of the
        // entry still goes out, so that none is cut in half.
        if (errno != EINTR) failed_ = true;
        clearerr(file_);
    }
    used_ = 0;
}

void PrepareStandardStreams() {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    setvbuf(stdout, nullptr, _IONBF, 0);
}
