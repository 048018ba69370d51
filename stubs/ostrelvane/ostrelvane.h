#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): the policy answer inside the LocalService host.
#define OSTRELVANE_POLICY_NOT_FOUND ((int)0x80070490u)
#define OSTRELVANE_POLICY_DEFAULT 1

// The bodies behind the exports; the export table (stubs/CMakeLists.txt) names them.
void OstrelvaneFreeStringValue(void);
int OstrelvanePolicyAnswer(void);

#ifdef __cplusplus
}
#endif
