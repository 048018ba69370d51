#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace tov::imaging {

enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// Where the library's log lines go; runs with the log lock held, so it must not log
// through the library itself.
using LogCallback = std::function<void(LogLevel level, const std::string& text)>;

// Replaces the process's log callback; an empty one switches logging off silently, a
// non-empty one is greeted with one Info line.
void set_log_callback(LogCallback callback);

// Whether a log callback is installed. Callers build a line's text only when it is, so an
// unlogged library formats nothing.
bool is_logging_enabled();

// A fixed text costs nothing while logging is off: it becomes a string only for the callback.
void log_message(LogLevel level, std::string_view text);
void log_debug(std::string_view text);
void log_info(std::string_view text);
void log_warning(std::string_view text);
void log_error(std::string_view text);

// How many texts log_text has built in this process. An unlogged restore leaves it as it
// was, which tests read.
std::uint64_t log_texts_built();
void count_log_text();

// The text of a line from its pieces (texts, and integers written in decimal). Every line
// that is more than a fixed text is built here, after is_logging_enabled() said true.
template <class... Pieces>
std::string log_text(const Pieces&... pieces)
{
    count_log_text();
    std::string text;
    const auto append = [&text](const auto& piece) {
        using Piece = std::decay_t<decltype(piece)>;
        if constexpr (std::integral<Piece> && !std::same_as<Piece, char> && !std::same_as<Piece, bool>)
            text += std::to_string(piece);
        else
            text += piece;
    };
    (append(pieces), ...);
    return text;
}

} // namespace tov::imaging
