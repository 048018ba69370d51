#pragma once

#include <QtGlobal>

// The stages a build reports with stageChanged; other values carry no stage.
enum class BuildStage : qint32 {
    MountingImage = 2,
    FinalizingImage = 3,
    InstallingPackage = 4,
    InstallingDriver = 5,
    SavingToDestination = 6,
    Finished = 7,
    Stopping = 8,
    Cancelled = 9,
};
