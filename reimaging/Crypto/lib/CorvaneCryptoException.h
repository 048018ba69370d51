#pragma once

#include <stdexcept>
#include <string>

namespace CorvaneCrypto {

// The one exception type the library throws; what() names the class and the failing step.
class CorvaneCryptoException : public std::runtime_error {
public:
    explicit CorvaneCryptoException(const std::string& text)
        : std::runtime_error(text)
    {
    }
};

} // namespace CorvaneCrypto
