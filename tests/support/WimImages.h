#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// WIM files for the tests, made with the real wimlib-imagex.
namespace WimImages {

// Runs wimlib-imagex with the arguments; true when it exits 0. Its output is in output.
bool Imagex(const QStringList& arguments, QString* output = nullptr);

// Captures folder as a new WIM file (the first image), or appends it as the next image.
bool Capture(const QString& folder, const QString& wimFile, const QString& name, const QStringList& extra = {});
bool Append(const QString& folder, const QString& wimFile, const QString& name);

// Sets image properties ("WINDOWS/VERSION/BUILD=22631", "FLAGS=Professional", ...).
bool SetProperties(const QString& wimFile, int image, const QStringList& properties);

// The WIM's image information as `wimlib-imagex info --xml` prints it (UTF-16LE).
QString InformationXml(const QString& wimFile);

// A tree with nested folders, an empty file, a 5 MiB file, a UTF-8 name and a hard link;
// the sum of the sizes of its file names (the hard link counted per name).
std::uint64_t MakeSampleTree(const QString& folder);

// Writes size bytes of a fixed pattern to path, making its folders.
bool WriteFile(const QString& path, std::uint64_t size, char seed = 'a');

// diff -r's output; empty when the trees hold the same names and bytes.
QString Diff(const QString& left, const QString& right);

// Moves folder, an apply of wimFile's first image, to folder + ".ours", applies the same
// image there with `wimlib-imagex apply` (and options), and compares the two at the same
// place, so that links re-pointed into the folder read alike: `diff -r --no-dereference`'s
// lines, then one "Kind or link count differ: <path>" line for each name both hold as a
// different kind of file or with a different number of hard links; the folders are shown
// as "ours" and "theirs". ours stays beside folder.
QStringList DiffAgainstImagex(const QString& wimFile, const QString& folder, const QStringList& options = {});

} // namespace WimImages
