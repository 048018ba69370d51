#pragma once

#include "builder/ErrorStatus.h"
#include "builder/services/ScanRequest.h"
#include "builder/services/ScanResult.h"

#include <QList>

// Follows the libraries that staged executables import through the image, the staged
// files and the build machine's system folder, copies each one the image lacks from the
// build machine and scans the copies in turn, breadth-first; each name is judged once per
// scan, so cycles end. An import name that is not a plain file name is never looked up or
// copied. Nothing here stops the build: parse failures (43), copy failures and unresolved
// required libraries (44) are appended to the caller's exceptions.
class DependencyScanner {
public:
    static ScanResult scan(const ScanRequest& request, QList<ErrorStatus>& exceptions);
};
