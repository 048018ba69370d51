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
    // The exit (the user's, or a termination signal's) cancelled running operations.
    static constexpr int kCancelled = 3;
    // The RAID controllers were set back to RAID mode; the program ends after the walk.
    static constexpr int kRaidModeRestored = 3;
    // The chosen front end is not built in, or could not start.
    static constexpr int kMissingFrontEnd = 4;

    // The user confirmed the exit with these reports and operations pending: whether to
    // cancel (the graphical front end's hidden exit always asks, the text mode only when
    // something runs). The code is the one the exit would end with if nothing changed.
    static ExitPlan ForUserExit(FrontEnd frontEnd, int pendingReports, int pendingOperations, bool anyFailed);
    // The code an exit ends with once it has waited for what it cancelled: 3 when it cancelled
    // running operations (cancelledByExit: those that ran when the exit was confirmed), else
    // what the operations did decides, so a run whose operations completed under the exit's
    // dialog ends as a completed run.
    static int ForEndedExit(int cancelledByExit, bool anyFailed);
    // The automatic exit once nothing is pending.
    static int ForAutomaticExit(bool anyFailed, int erasableDrives);

    int pendingReports = 0;
    int pendingOperations = 0;
    bool anyFailed = false;
    // Cancel every operation and wait until none is pending before ending.
    bool cancelOperations = false;
    int code = kDone;
};
