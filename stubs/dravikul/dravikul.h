#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The one body behind every export; the export table (stubs/CMakeLists.txt) names it.
void DravikulNothing(void);

#ifdef __cplusplus
}
#endif
