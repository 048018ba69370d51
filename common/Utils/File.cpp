#include "common/Utils/File.h"

#include "winapi/machine/PathMap.h"

#include <QByteArray>
#include <QDebug>
#include <QLoggingCategory>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <exception>
#include <fstream>
#include <limits>
#include <system_error>

Q_LOGGING_CATEGORY(lcUtilsFile, "utils.file")

namespace Common::Utils::File {

namespace {

// The program runs with the UTF-8 code page: a path whose bytes are not UTF-8 cannot
// name a file, and the longest path the conversion takes is 2^31 - 1 bytes.
std::string NativeName(const std::string& path)
{
    if (path.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::system_error(std::make_error_code(std::errc::filename_too_long));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(path.data(), static_cast<qsizetype>(path.size())));
    if (decoder.hasError())
        throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence));
    return winapi::PathMap::NativePath(decoded).toStdString();
}

std::string WithCrLf(const std::string& content)
{
    std::string text;
    text.reserve(content.size() + content.size() / 16);
    for (char c : content) {
        if (c == '\n')
            text.push_back('\r');
        text.push_back(c);
    }
    return text;
}

void LogFailure(const char* operation, const std::string& path, const std::exception& failure)
{
    qCWarning(lcUtilsFile) << operation << QByteArray::fromStdString(path) << "failed" << failure.what();
}

} // namespace

std::string ReadFile(const std::string& path, std::size_t maxBytes)
{
    const std::string name = NativeName(path);
    if (name.empty())
        return {};
    std::ifstream in(name, std::ios::in | std::ios::binary);
    if (!in.good())
        return {};
    std::string content;
    char buffer[64 * 1024];
    while (content.size() < maxBytes) {
        const std::size_t wanted = std::min(sizeof buffer, maxBytes - content.size());
        if (!in.read(buffer, static_cast<std::streamsize>(wanted)) && in.gcount() <= 0)
            break;
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return content;
}

std::string TryReadFile(const std::string& path, std::size_t maxBytes)
{
    try {
        return ReadFile(path, maxBytes);
    } catch (const std::exception& failure) {
        LogFailure("TryReadFile", path, failure);
        return {};
    }
}

bool WriteFile(const std::string& path, const std::string& content, WriteMode mode)
{
    const std::string name = NativeName(path);
    if (name.empty())
        return false;
    std::ofstream out(name, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    if (mode == WriteMode::Text) {
        const std::string text = WithCrLf(content);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    } else {
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    out.close();
    return !out.fail();
}

bool TryWriteFile(const std::string& path, const std::string& content, WriteMode mode)
{
    try {
        return WriteFile(path, content, mode);
    } catch (const std::exception& failure) {
        LogFailure("TryWriteFile", path, failure);
        return false;
    }
}

} // namespace Common::Utils::File
