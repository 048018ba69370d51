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
    // Drawn on a console with escape sequences, each redraw clearing the screen; else,
    // into a file or a pipe, written as plain lines, each only once.
    bool console = true;
    // What the plain lines wrote last.
    QString writtenStage;
    int writtenTenths = -1;
    bool fatalWritten = false;
};

// The stage's name, empty for a value without one.
QString stageName(BuildStage stage);

// Clears the console and draws the stage line, the 70-mark gauge with its percentage and,
// when given, the error in bold red; the cursor stays at the end of the last line.
void showBuildProgress(float fraction, const QString& stageLine, const QString& errorText);
// Shows the state: on a console, redrawn by showBuildProgress; else plain lines on standard
// output, the stage line when it changed and the gauge line when the progress passed
// another tenth, and the fatal error once on standard error.
void showBuildState(BuildDisplayState& state);
// Sets the stage line to the stage's name, " - " and the description (each part only
// when not empty) and shows the state.
void showBuildStage(BuildDisplayState& state, BuildStage stage, const QString& description);
// One "BUILD EXCEPTION: " line per status on standard error, below the display.
void printBuildExceptions(const QList<ErrorStatus>& exceptions);
