#pragma once

#include <QString>

// The folders a run of the builder makes in the temporary folder (its working folders and
// its runtime folder), and the files it writes beside a destination, are removed when an
// interruption ends the run at once. The folders carry a mark that the run keeps locked for as long as it lives, so
// that a later start tells what a killed run left from what a running one still uses.
namespace RunFolders {

// The mark's name inside each folder a run holds.
constexpr const char* MarkName = ".stavenholt-run";

// Marks folder, one this run has just made, as held until it is removed here or the process
// ends. False when no mark could be made: the folder is then never taken for a left one.
bool hold(const QString& folder);
// Removes folder with everything in it, never following a link, and lets its mark go.
// False when something in it could not be removed.
bool remove(const QString& folder);
// A file this run writes beside a destination until it renames it over the destination:
// held, removeHeld removes it too; released once it is renamed or removed.
void holdFile(const QString& path);
void releaseFile(const QString& path);
// Removes every folder and file this run still holds: what an interruption leaves to clean.
void removeHeld();
// Removes from parent what earlier runs of this user left there: each entry that is this
// user's own folder (not a link) with a mark of this user's that no running process holds.
// The number removed.
int removeLeft(const QString& parent);

} // namespace RunFolders
