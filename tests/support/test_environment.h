// Shared helpers of the test programs.
#ifndef SLOTLOG_TESTS_TEST_ENVIRONMENT_H
#define SLOTLOG_TESTS_TEST_ENVIRONMENT_H

#include <string>

// A fresh folder below the system's temporary folder, removed with its
// contents when the object goes away. Path() ends without a separator.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    // Path() joined with `name` by the platform's separator.
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

// A module name no other test of this process has used.
std::string UniqueModuleName(const char* stem);

// Whole file contents ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

#endif  // SLOTLOG_TESTS_TEST_ENVIRONMENT_H
