#include "support/process.h"

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

ChildProcess::~ChildProcess() {
    if (handle_ != -1) Wait();
}
