#pragma once

namespace Common::DataStructs {

// The outcome of a call to the management portal: 0 is success, the others classify
// the HTTP or network failure.
enum ConsoleResult : int {
    ConsoleSuccess = 0,
    ConsoleFailedLookup = 20,
    ConsoleConnectionTimedOut = 21,
    ConsoleInvalidParameter = 25,
    ConsoleUnauthorized = 28,
    ConsoleForbidden = 29,
    ConsoleInternalApiError = 30,
    ConsoleSslError = 32,
    ConsoleServerResponseError = 33,
};

} // namespace Common::DataStructs
