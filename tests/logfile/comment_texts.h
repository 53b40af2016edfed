// The comments the helper writers write as whole entries, over two and three
// lines: each names its writer, thread and number first, and the rest
// follows from those, so that a reader can tell the whole text it expects.
#ifndef SLOTLOG_TESTS_LOGFILE_COMMENT_TEXTS_H
#define SLOTLOG_TESTS_LOGFILE_COMMENT_TEXTS_H

#include <string>

// "c<writer>.<thread>.<n> " and letters up to 107 to 318 characters: two
// lines of a comment (106 characters each) or three.
inline std::string CommentText(int writer, int thread, int n) {
    std::string text = "c" + std::to_string(writer) + "." + std::to_string(thread) + "." +
                       std::to_string(n) + " ";
    size_t length = 107 + static_cast<size_t>(n * 53 + thread * 31 + writer * 17) % 212;
    for (size_t i = text.size(); i < length; ++i) {
        text += static_cast<char>('a' + (i + static_cast<size_t>(n)) % 26);
    }
    return text;
}

#endif  // SLOTLOG_TESTS_LOGFILE_COMMENT_TEXTS_H
