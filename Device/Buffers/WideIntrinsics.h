#pragma once

// The processor's vector intrinsics for the vector forms (see WideForms.h).
#include "Device/Buffers/WideForms.h"

#ifdef QM_WIDE_FORMS
// GCC 12's 512-bit intrinsics start from a deliberately undefined register and then
// warn about it wherever they are inlined.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
