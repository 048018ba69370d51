#pragma once

class ImageBuilder;
class Options;

// The builder's console commands; each prints its outcome and returns the exit code. A
// failure's text goes to standard error, what succeeded to standard output.

// "<index>) <name> - <description>" and a blank line per product of the record's
// architecture; 1 without any product, 2 without one of that architecture.
int runListCommand(const Options& options);
// A copy of this builder carrying PackageFilePath, written to DestinationLocation: 11
// when the file does not exist, 12 when its suffix is not "zip", the package check's code
// when the package would not list (nothing written), else the embed status. A signal
// taken meanwhile (Interruption) stops it at its next step, the destination as it was.
int runEmbedCommand(const Options& options);
// The carried package written to DestinationLocation, replacing a file there only when
// whole; a signal taken meanwhile stops it before the replacement.
int runExtractCommand(const Options& options);
// Starts the build and shows its signals until its thread has finished; the fatal
// error's code, else the first build exception's, or 0; a restart only after a build
// without a fatal error when Reboot asks for one.
// The display is drawn for a console (colour, screen clears) when standard output leads
// to one, else written as plain lines (BuildDisplay).
int runCreateCommand(const Options& options, ImageBuilder& builder);
int runCreateCommand(const Options& options, ImageBuilder& builder, bool console);
// Restores the boot configuration's backup: 0, or the failure's code after an
// "EXCEPTION: " line.
int runRestoreCommand();
