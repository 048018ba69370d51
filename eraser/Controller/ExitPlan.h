#pragma once

// The program's exit codes and the rules that choose them, for both front ends and the
// automatic exit.
class ExitPlan {
public:
    enum class FrontEnd { TextMode, Graphical };

    static constexpr int kDone = 0;
    // An operation ended without success (automatic exit, text-mode exit).
    static constexpr int kFailed = 1;
    // The automatic exit found no drive to erase.
    static constexpr int kNothingToErase = 2;
    // The user's exit cancelled running operations.
    static constexpr int kCancelled = 3;
    // The RAID controllers were set back to RAID mode; the program ends after the walk.
    static constexpr int kRaidModeRestored = 3;
    // The chosen front end is not built in, or could not start.
    static constexpr int kMissingFrontEnd = 4;

    // The user confirmed the exit with these reports and operations pending. The text mode
    // cancels only what runs and tells a failure apart; the graphical front end's exit is
    // its hidden one, which always cancels and always ends with kCancelled.
    static ExitPlan ForUserExit(FrontEnd frontEnd, int pendingReports, int pendingOperations, bool anyFailed);
    // The automatic exit once nothing is pending.
    static int ForAutomaticExit(bool anyFailed, int erasableDrives);

    int pendingReports = 0;
    int pendingOperations = 0;
    bool anyFailed = false;
    // Cancel every operation and wait until none is pending before ending.
    bool cancelOperations = false;
    int code = kDone;
};
