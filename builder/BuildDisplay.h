#pragma once

#include "builder/ErrorStatus.h"
#include "builder/image/BuildStage.h"

#include <QList>
#include <QString>

// What the create command's console shows of a running build; main owns it.
struct BuildDisplayState {
    QString stageLine;
    float progress = 0.0f;
    // The build's fatal error, shown on every redraw once it came.
    ErrorStatus fatal;
};

// The stage's name, empty for a value without one.
QString stageName(BuildStage stage);

// Clears the console and draws the stage line, the 70-mark gauge with its percentage and,
// when given, the error in bold red; the cursor stays at the end of the last line.
void showBuildProgress(float fraction, const QString& stageLine, const QString& errorText);
// Sets the stage line to the stage's name, " - " and the description (each part only
// when not empty) and redraws with the state's progress and fatal error.
void showBuildStage(BuildDisplayState& state, BuildStage stage, const QString& description);
// One "BUILD EXCEPTION: " line per status, below the display.
void printBuildExceptions(const QList<ErrorStatus>& exceptions);
