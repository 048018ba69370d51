#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The bodies behind the exports; the export table (stubs/CMakeLists.txt) names them.
void* QuenbyraNullHandle(void);
void QuenbyraNothing(void);

#ifdef __cplusplus
}
#endif
