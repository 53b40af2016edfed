/*
 * Writes log entries that carry their own token and later judges a log file slot by slot. The
 * reader needs no record of what was written: it takes the token out of a slot, rebuilds the full
 * line through the same CommentOf the writer used and compares the two. Matches are counted per
 * token, so a caller can tell lost lines from damaged ones, which are collected as faults.
 */
#include "ring_check.h"

#include <stdlib.h>

#include <chrono>
#include <thread>

#include "slotlog.h"
#include "support/test_environment.h"

namespace {

const size_t kTokenLength = 6;  // "A-0017"

std::string Blanks(size_t count) { return std::string(count, ' '); }

// 150 characters: the token, a filler, the token again.
std::string CommentOf(const std::string& token) {
    // The filler is 136 long. Broken after 106 characters, the first line starts with the token
    // and the second, of 44, ends with it, so either half can be identified alone.
    return token + " " + std::string(150 - 2 * kTokenLength - 2, 'x') + " " + token;
}

std::string Trimmed(const std::string& text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

}  // namespace

void WaitForFile(const std::string& path) {
    for (int waited = 0; !FileExists(path) && waited < 60000; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string Token(char writer, int n) {
    char token[16];
    // Four digits are a minimum width, so `n` must stay within 0 to 9999: 10000 would make the
    // token longer than kTokenLength and the reader would cut it.
    snprintf(token, sizeof token, "%c-%04d", writer, n);
    return token;
}

uint32_t WriteTokenEntries(const std::string& module, char writer, int entries) {
    const char* m = module.c_str();
    for (int n = 0; n < entries; ++n) {
        std::string token = Token(writer, n);
        std::string comment = CommentOf(token);
        uint32_t result = fnLOGComment(m, 260, "writer.cpp", 260, n, comment.c_str(), 1024);
        if (result == 0) {
            result = fnLOGVariable(m, 260, "writer.cpp", 260, n, "token", 260, "%s",
                                   token.c_str());
        }
        if (result != 0) return result;
    }
    return 0;
}

RingContents ReadTokenLog(const std::string& path, bool skipLeadingReports) {
    RingContents ring;
    std::string content = ReadWholeFile(path);
    if (content.size() >= 222 && content.compare(200, 12, "Wrapped at: ") == 0) {
        ring.marker = atoll(content.substr(212, 10).c_str());
    }
    bool inEntries = !skipLeadingReports;
    // Slots of 200 bytes follow the first 1000 bytes; a shorter rest at the end is still visited
    // and becomes a fault.
    for (size_t at = 1000; at < content.size(); at += 200) {
        ++ring.slots;
        std::string slot = content.substr(at, 200);
        std::string where = "slot " + std::to_string(ring.slots) + ": ";
        if (slot == std::string(198, '*') + "\r\n") {
            ++ring.separators;
            ring.separatorSlot = ring.slots;
            continue;
        }
        if (slot.size() != 200 || slot.compare(198, 2, "\r\n") != 0) {
            ring.faults.push_back(where + "not a whole slot");
            continue;
        }
        std::string prefix = slot.substr(0, 84);
        std::string text = Trimmed(slot.substr(84, 114));
        bool first = prefix != Blanks(84);
        std::string token;
        std::string expected;
        // The non-blank character at 8 keeps out variable lines, which also begin with 8 blanks.
        if (first && text.compare(0, 8, Blanks(8)) == 0 && text.size() > 8 + kTokenLength &&
            text[8] != ' ') {
            token = text.substr(8, kTokenLength);
            expected = Blanks(8) + CommentOf(token).substr(0, 106);
        } else if (first && text.compare(0, 45, Blanks(39) + "token ") == 0) {
            token = text.substr(45);
            expected = Blanks(39) + "token " + token;
        } else if (!first && text.size() >= kTokenLength) {
            token = text.substr(text.size() - kTokenLength);
            expected = Blanks(8) + CommentOf(token).substr(106);
        }
        // Comparing the whole text exposes a line mixed from two entries, even where its token is
        // intact.
        if (!token.empty() && text == expected) {
            inEntries = true;
            ++ring.lines[token];
        } else if (inEntries) {
            ring.faults.push_back(where + slot.substr(0, 198));
        }
    }
    return ring;
}
