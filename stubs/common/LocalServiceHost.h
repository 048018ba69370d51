#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Whether this process is the service host running the LocalService group: its executable's
// path holds "svchost.exe" and the first group switch of its command line (-k, -K, /k or
// /K as a token of its own) is followed by the token "LocalService", in that letter case.
// Tokens are split at blanks and tabs only; quotes mean nothing.
int isLocalServiceHost(void);

#ifdef __cplusplus
}
#endif
