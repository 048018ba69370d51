#include <stddef.h>

// The DLLs link no C run-time, yet the compiler zeroes a local buffer through memset.
// -fno-builtin keeps this loop from being turned back into a call to itself.
void* memset(void* destination, int value, size_t count)
{
    unsigned char* at = (unsigned char*)destination;
    while (count--)
        *at++ = (unsigned char)value;
    return destination;
}
