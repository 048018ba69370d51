#pragma once

#include <string>

// Whole-file reads and writes of byte strings. Paths are UTF-8, in Windows or native form.
namespace Common::Utils::File {

enum class WriteMode {
    Binary, // the bytes unchanged
    Text,   // every line feed written as carriage return and line feed
};

// The whole content, byte for byte, or its first maxBytes; empty when the file cannot be
// opened. Throws a std::system_error only when the path is not valid UTF-8 or too long.
std::string ReadFile(const std::string& path, std::size_t maxBytes = std::string::npos);
// ReadFile that logs a warning and answers empty instead of throwing.
std::string TryReadFile(const std::string& path, std::size_t maxBytes = std::string::npos);
// Creates or truncates the file and writes content. False when the file cannot be
// opened or the write or close fails. Throws like ReadFile.
bool WriteFile(const std::string& path, const std::string& content, WriteMode mode = WriteMode::Binary);
// WriteFile that logs a warning and answers false instead of throwing.
bool TryWriteFile(const std::string& path, const std::string& content, WriteMode mode = WriteMode::Binary);

} // namespace Common::Utils::File
