// One WriteRecord on an arbitrary file standing at a module's log path.
//
// Input: a flags byte (bit 0: WrapAtMax, bit 1: a first line rather than a
// continuation line), MaxLines (one byte), then the file's bytes.
//
// What the file must be afterwards:
//   - a file with a valid header (1000 bytes or more, "Wrapped at: " at byte
//     200): result 0, the line in the slot that its wrap marker and line count
//     choose (a marker whose slot holds no separator taken from the only
//     separator near it), the wrap separator line in the next slot while the ring is
//     wrapped, the header rewritten with the new marker when the ring moves,
//     and every other byte as it was; or, when that slot lies beyond the last
//     slot a log file can have, result 9 and the file as it was;
//   - any other file: result 0 and a fresh header with the line in slot 1 and
//     nothing else, or result 7 (a file that is no log file, refused) and the
//     file as it was.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "frame/registry.h"
#include "fuzz_check.h"
#include "fuzz_log_file.h"
#include "logfile/record_writer.h"
#include "platform/platform.h"

namespace {

const uint64_t kLastSlot = 21474831;       // the last slot below 4 GiB
const uint64_t kRingLimit = 0xFFFFFF37u;   // no slot is appended from here on
const uint64_t kWholeCompare = 1u << 20;   // larger results are compared in parts
const char kModule[] = "recordfuzz";
const char kSource[] = "fuzzer.c";
const char kText[] = "fuzzed line";

typedef std::vector<unsigned char> Bytes;

std::string g_folder;
std::string g_path;
Bytes g_freshHeader;

// Where the line goes, from the rules of the ring.
struct Step {
    uint64_t slot;
    bool separator;
    bool rewriteHeader;
    uint64_t marker;  // after the line
};

Step ExpectedStep(uint32_t marker, uint32_t count, bool wrapAtMax, uint32_t maxLines) {
    if (marker > 0) {
        if (marker == count) return {marker, false, true, 0};
        return {marker, true, true, uint64_t{marker} + 1};
    }
    bool closes = (wrapAtMax && count == maxLines) ||
                  uint64_t{count} * kSlotSize + kHeaderSize >= kRingLimit;
    if (!closes) return {uint64_t{count} + 1, false, false, 0};
    if (maxLines > 1) return {1, true, true, 2};
    return {1, false, false, 0};
}

Bytes SeparatorLine();

// The marker the line is placed from: a wrapped ring whose marker names a
// slot of the file without the separator goes on at the only separator
// within 4096 slots of it, if there is exactly one.
uint32_t MarkerPutRight(const Bytes& file, uint32_t marker, uint32_t count) {
    const uint64_t kNear = 4096;
    const Bytes separator = SeparatorLine();
    auto isSeparator = [&](uint64_t slot) {
        return memcmp(file.data() + SlotOffset(slot), separator.data(), kSlotSize) == 0;
    };
    if (marker == 0 || marker > count || isSeparator(marker)) return marker;
    uint64_t from = marker > kNear ? marker - kNear : 1;
    uint64_t to = count - marker > kNear ? marker + kNear : count;
    uint32_t found = 0;
    for (uint64_t slot = from; slot <= to; ++slot) {
        if (!isSeparator(slot)) continue;
        if (found != 0) return marker;
        found = static_cast<uint32_t>(slot);
    }
    return found != 0 ? found : marker;
}

// A header as the library writes it, with this marker in its second line.
Bytes HeaderWith(uint64_t marker) {
    Bytes header = g_freshHeader;
    char line[201];
    snprintf(line, sizeof line, "Wrapped at: %10llu%176s\r\n",
             static_cast<unsigned long long>(marker), "");
    memcpy(header.data() + 200, line, kSlotSize);
    return header;
}

Bytes SeparatorLine() {
    Bytes line(kSlotSize, '*');
    line[198] = '\r';
    line[199] = '\n';
    return line;
}

// The 200 bytes are the line this call wrote: its text column and CR LF, and
// a blank prefix or a full one with this process, module and source.
bool IsWrittenLine(const unsigned char* line, bool firstLine) {
    char column[201];
    snprintf(column, sizeof column, "%-114s\r\n", kText);
    if (memcmp(line + 84, column, 116) != 0) return false;
    if (!firstLine) {
        for (int i = 0; i < 84; ++i) {
            if (line[i] != ' ') return false;
        }
        return true;
    }
    if (!HasTimeStamp(line)) return false;
    for (int i = 21; i < 33; ++i) {
        if (line[i] == '\r' || line[i] == '\n' || line[i] == '\0') return false;
    }
    for (int i = 43; i < 51; ++i) {
        if (!IsUpperHex(line[i])) return false;
    }
    char rest[64];
    snprintf(rest, sizeof rest, " %08X", static_cast<unsigned>(getpid()));
    if (line[20] != ' ' || memcmp(line + 33, rest, 9) != 0) return false;
    snprintf(rest, sizeof rest, " %12s %12s %05d ", "RECORDFUZZ", kSource, 42);
    return memcmp(line + 51, rest, 33) == 0;
}

Bytes ReadRange(int fd, uint64_t offset, uint64_t length) {
    Bytes bytes(length);
    uint64_t done = 0;
    while (done < length) {
        ssize_t got = pread(fd, bytes.data() + done, length - done, offset + done);
        FuzzCheck(got > 0, "cannot read the file back");
        done += static_cast<uint64_t>(got);
    }
    return bytes;
}

// Result 0 on a damaged or foreign file: started afresh with the one line.
void CheckStartedAfresh(int fd, uint64_t size, bool firstLine) {
    FuzzCheck(size == kHeaderSize + kSlotSize, "a file started afresh holds one line");
    Bytes after = ReadRange(fd, 0, size);
    FuzzCheck(memcmp(after.data(), g_freshHeader.data(), kHeaderSize) == 0,
              "a file started afresh has a fresh header");
    FuzzCheck(IsWrittenLine(after.data() + kHeaderSize, firstLine),
              "the line of a file started afresh is not in slot 1");
}

// Result 0 on a log file: the line where the ring puts it, nothing else moved.
void CheckWritten(int fd, uint64_t size, const Bytes& before, const Step& step,
                  bool firstLine) {
    const uint64_t lineAt = SlotOffset(step.slot);
    const uint64_t end = lineAt + kSlotSize * (step.separator ? 2 : 1);
    FuzzCheck(size == (end > before.size() ? end : before.size()),
              "the file's size is not what the slot gives");

    Bytes line = ReadRange(fd, lineAt, kSlotSize);
    FuzzCheck(IsWrittenLine(line.data(), firstLine), "the line is not in its slot");
    if (step.separator) {
        FuzzCheck(ReadRange(fd, lineAt + kSlotSize, kSlotSize) == SeparatorLine(),
                  "the separator line is not behind the line");
    }

    // Every other byte: as before, the header as the ring says, and what
    // lies between the old end and a slot beyond it never written.
    const uint64_t compared = size <= kWholeCompare ? size : before.size();
    Bytes expected = before;
    expected.resize(compared, 0);
    if (step.rewriteHeader) {
        Bytes header = HeaderWith(step.marker);
        memcpy(expected.data(), header.data(), kHeaderSize);
    }
    Bytes written = line;
    if (step.separator) {
        Bytes separator = SeparatorLine();
        written.insert(written.end(), separator.begin(), separator.end());
    }
    for (uint64_t i = 0; i < written.size() && lineAt + i < compared; ++i) {
        expected[lineAt + i] = written[i];
    }
    FuzzCheck(ReadRange(fd, 0, compared) == expected, "bytes outside the slot changed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibraryLoad(PlatformOwnInstance());
    const char* temporary = getenv("TMPDIR");
    std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") +
                         "/record_writer_fuzzer.XXXXXX";
    FuzzCheck(mkdtemp(&folder[0]) != nullptr, "cannot make a temporary folder");
    g_folder = folder;
    g_path = folder + "/fuzz.log";
    atexit([] {
        unlink(g_path.c_str());
        rmdir(g_folder.c_str());
    });
    RegisterModule(kModule, 260);
    SetFile(kModule, g_path.c_str());
    SetEnable(kModule, 1);
    SetTimeout(kModule, 0);
    SetUseOutputDebug(kModule, 0);

    // The header of a new file, as the library writes it.
    FuzzCheck(WriteRecord(kModule, 260, kSource, 260, 42, kText, sizeof kText, 0) == 0,
              "cannot create a log file");
    int fd = open(g_path.c_str(), O_RDONLY | O_CLOEXEC);
    FuzzCheck(fd >= 0, "cannot read a new log file");
    g_freshHeader = ReadRange(fd, 0, kHeaderSize);
    close(fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool wrapAtMax = (data[0] & 1) != 0;
    const bool firstLine = (data[0] & 2) != 0;
    const uint32_t maxLines = data[1];
    const Bytes before(data + 2, data + size);
    WriteLogFile(g_path, before.data(), before.size());
    SetWrapAtMax(kModule, wrapAtMax ? 1 : 0);
    SetMaxLines(kModule, maxLines);

    uint32_t result = WriteRecord(kModule, 260, kSource, 260, 42, kText, sizeof kText,
                                  firstLine ? 1 : 0);

    int fd = open(g_path.c_str(), O_RDONLY | O_CLOEXEC);
    FuzzCheck(fd >= 0, "the log file is gone");
    struct stat status;
    FuzzCheck(fstat(fd, &status) == 0, "cannot look at the log file");
    const uint64_t after = static_cast<uint64_t>(status.st_size);

    bool unchanged = after == before.size() && ReadRange(fd, 0, after) == before;
    if (!HasValidHeader(before.data(), before.size())) {
        if (result == 7) {
            FuzzCheck(unchanged, "a refused file was changed");
        } else {
            FuzzCheck(result == 0, "a damaged file gives neither 0 nor 7");
            CheckStartedAfresh(fd, after, firstLine);
        }
    } else {
        uint32_t count = static_cast<uint32_t>((before.size() - kHeaderSize) / kSlotSize);
        uint32_t marker = MarkerPutRight(before, MarkerOf(before.data()), count);
        Step step = ExpectedStep(marker, count, wrapAtMax, maxLines);
        uint64_t last = step.slot + (step.separator ? 1 : 0);
        if (last > kLastSlot) {
            FuzzCheck(result == 9, "a slot beyond the last one gives 9");
            FuzzCheck(unchanged, "a write to an unreachable slot changed the file");
        } else {
            FuzzCheck(result == 0, "a write to a log file failed");
            CheckWritten(fd, after, before, step, firstLine);
        }
    }
    close(fd);
    return 0;
}
