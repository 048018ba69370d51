#pragma once

#include <QtGlobal>

// The stages a build reports with stageChanged; other values carry no stage. Stopping is
// never sent by the build: the wizard shows it itself while a cancel takes effect.
enum class BuildStage : qint32 {
    Starting = 1,
    MountingImage = 2,
    FinalizingImage = 3,
    InstallingPackage = 4,
    InstallingDriver = 5,
    SavingToDestination = 6,
    Finished = 7,
    Stopping = 8,
    Cancelled = 9,
};
