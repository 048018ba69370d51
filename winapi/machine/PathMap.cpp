/*
 * Translates between Windows paths and the host's native paths. Both directions consult one
 * process-wide table of attached shares, attached letters and hidden letters, guarded by a single
 * mutex, and fall back to the drives folder of the machine in force. A Windows path is classified
 * by its prefix, given a root folder, and then walked component by component from that root. The
 * attach, detach, hide and show calls edit only the table, so they affect later lookups and leave
 * the folders themselves alone.
 */
#include "winapi/machine/PathMap.h"

#include "winapi/machine/Machine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>
#include <mutex>
#include <set>

namespace winapi {

namespace {

// The mutex is not recursive and the lookups lock it themselves, so code that holds it must not
// call another PathMap lookup. A letter is never in both letters and hidden: attaching removes it
// from one, hiding from the other.
struct Attachments {
    std::mutex attachmentsLock;
    std::map<QString, QString> uncRoots; // "server\share" folded to lower case
    std::map<QChar, QString> letters;    // upper-case letter
    std::set<QChar> hidden;              // upper-case letter
};

Attachments& TheAttachments()
{
    static Attachments attachments;
    return attachments;
}

// Folding the key makes "SRV", "Data" and "srv", "data" the same entry, srv\data. WindowsPath
// prints this key, so server and share come back in lower case.
QString UncKey(const QString& server, const QString& share)
{
    return (server + QLatin1Char('\\') + share).toLower();
}

// Joins the components onto root, taking an existing entry of another letter case
// where the exact name is missing. As on Windows, ".." at the root stays at the root,
// so no path leaves its drive or share.
QString Resolve(const QString& root, const QStringList& components)
{
    QString base = root;
    // Counts the components below root, so ".." is dropped at zero: a, .., .., b ends at root/b.
    int depth = 0;
    // Turned off for the rest of the path once a component has no match, so names yet to be
    // created keep the case given.
    bool searching = true;
    for (const QString& component : components) {
        if (component.isEmpty() || component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            if (depth > 0) {
                // Cuts the last component by text: after a symbolic link this is the folder
                // holding the link, not the parent of its target.
                base = QFileInfo(base).path();
                --depth;
            }
            continue;
        }
        ++depth;
        QString next = base + QLatin1Char('/') + component;
        if (searching && !QFileInfo::exists(next)) {
            // Reached only when the exact name is missing, so an exact match wins over one in
            // another case. Hidden is needed to list names that begin with a dot.
            const QStringList entries
                = QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            auto it = std::find_if(entries.begin(), entries.end(), [&](const QString& entry) {
                return entry.compare(component, Qt::CaseInsensitive) == 0;
            });
            if (it != entries.end())
                next = base + QLatin1Char('/') + *it;
            else
                searching = false;
        }
        base = next;
    }
    return base;
}

// An attached folder comes first, then the hidden mark, then the machine's own folder; 'c' gives
// drives/C. Empty means that the letter names nothing.
QString DriveRoot(QChar letter)
{
    const QString attached = PathMap::AttachedDriveLetter(letter);
    if (!attached.isEmpty())
        return attached;
    if (PathMap::IsDriveLetterHidden(letter))
        return {};
    // Only names the folder: looking a path up must not bring a drive into being.
    return QDir(Machine::Current()->Root()).filePath(QStringLiteral("drives/") + letter.toUpper());
}

// Gives the part of nativePath below root, or null when it lies outside; the attachment loops in
// WindowsPath rely on isNull for that.
QString Within(const QString& nativePath, const QString& root)
{
    const QString clean = QDir::cleanPath(nativePath);
    const QString cleanRoot = QDir::cleanPath(root);
    if (clean == cleanRoot)
        return QStringLiteral("");
    // The added slash keeps /m/data2 from counting as inside /m/data.
    if (clean.startsWith(cleanRoot + QLatin1Char('/')))
        return clean.mid(cleanRoot.size() + 1);
    return {};
}

} // namespace

bool PathMap::IsDrivePath(const QString& path)
{
    // The limit of 128 is needed because isLetter accepts letters of every script. "C:", "C:\a"
    // and "C:/a" pass; "C:a" does not, and NativePath tests for that form itself.
    return path.size() >= 2 && path.at(0).isLetter() && path.at(0).unicode() < 128 && path.at(1) == QLatin1Char(':')
        && (path.size() == 2 || path.at(2) == QLatin1Char('\\') || path.at(2) == QLatin1Char('/'));
}

bool PathMap::IsUncPath(const QString& path)
{
    return path.startsWith(QLatin1String("\\\\")) && !path.startsWith(QLatin1String("\\\\.\\"))
        && !path.startsWith(QLatin1String("\\\\?\\"));
}

QString PathMap::NativePath(const QString& windowsPath)
{
    // The long forms \\?\X:\... and \\?\UNC\server\share\... name the same files as
    // X:\... and \\server\share\...; every other \\?\ path is a device.
    if (IsLongFilePath(windowsPath)) {
        // \\?\C:\a leaves C:\a, used as it is. \\?\UNC\srv\data\x leaves UNC\srv\data\x, whose
        // first four characters give way to two backslashes: \\srv\data\x.
        const QString rest = windowsPath.mid(4);
        return NativePath(IsDrivePath(rest) ? rest : QStringLiteral("\\\\") + rest.mid(4));
    }
    // "X:name" is relative to the drive's current folder, which is its root here.
    if (windowsPath.size() >= 2 && windowsPath.at(0).isLetter() && windowsPath.at(0).unicode() < 128
        && windowsPath.at(1) == QLatin1Char(':')) {
        const QString root = DriveRoot(windowsPath.at(0));
        if (root.isEmpty())
            return {};
        // Repeated and trailing separators vanish with the empty parts, and "C:" alone has no
        // components, so it gives the drive's root.
        const QStringList components
            = windowsPath.mid(2).split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
        return Resolve(root, components);
    }
    if (windowsPath.startsWith(QLatin1String("\\\\.\\")) || windowsPath.startsWith(QLatin1String("\\\\?\\")))
        return {};
    if (IsUncPath(windowsPath)) {
        const QStringList components
            = windowsPath.mid(2).split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
        if (components.size() < 2)
            return {};
        const QString root = UncRoot(components.at(0), components.at(1));
        if (root.isEmpty())
            return {};
        // Server and share are left out of the walk, so ".." cannot climb above the share's
        // folder.
        return Resolve(root, components.mid(2));
    }
    // Everything else counts as native already, so its letter case is not matched against the
    // disk.
    QString native = windowsPath;
    native.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return native;
}

bool PathMap::IsLongFilePath(const QString& path)
{
    if (!path.startsWith(QLatin1String("\\\\?\\")))
        return false;
    const QString rest = path.mid(4);
    if (rest.startsWith(QLatin1String("UNC\\"), Qt::CaseInsensitive))
        return rest.size() > 4;
    // A long path is taken as written: only a backslash follows the drive.
    return IsDrivePath(rest) && rest.size() > 2 && rest.at(2) == QLatin1Char('\\');
}

// Tries attached letters, then attached shares, then the drives folder. Maps iterate in key order,
// so a folder attached to both E and F is reported as E.
QString PathMap::WindowsPath(const QString& nativePath)
{
    auto toWindows = [](QString prefix, const QString& rest) {
        if (rest.isEmpty())
            return prefix + QLatin1Char('\\');
        QString tail = rest;
        tail.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return prefix + QLatin1Char('\\') + tail;
    };
    {
        Attachments& attachments = TheAttachments();
        std::lock_guard<std::mutex> guard(attachments.attachmentsLock);
        for (const auto& [letter, folder] : attachments.letters) {
            const QString rest = Within(nativePath, folder);
            if (!rest.isNull())
                return toWindows(QString(letter) + QLatin1Char(':'), rest);
        }
        for (const auto& [key, folder] : attachments.uncRoots) {
            const QString rest = Within(nativePath, folder);
            if (!rest.isNull())
                return toWindows(QStringLiteral("\\\\") + key, rest);
        }
    }
    const QString drives = QDir(Machine::Current()->Root()).filePath(QStringLiteral("drives"));
    const QString rest = Within(nativePath, drives);
    // Empty both for a path outside the drives folder and for that folder itself; neither has a
    // Windows form here.
    if (!rest.isEmpty()) {
        // For "c/Temp/x.txt" the first section is the letter and the remainder the tail, giving
        // C:\Temp\x.txt.
        const QString letter = rest.section(QLatin1Char('/'), 0, 0);
        if (letter.size() == 1 && letter.at(0).isLetter())
            return toWindows(letter.toUpper() + QLatin1Char(':'), rest.section(QLatin1Char('/'), 1));
    }
    return nativePath;
}

void PathMap::AttachUncRoot(const QString& server, const QString& share, const QString& nativeFolder)
{
    Attachments& attachments = TheAttachments();
    std::lock_guard<std::mutex> guard(attachments.attachmentsLock);
    // Attaching a share again replaces its folder.
    attachments.uncRoots[UncKey(server, share)] = nativeFolder;
}

bool PathMap::DetachUncRoot(const QString& server, const QString& share)
{
    Attachments& attachments = TheAttachments();
    std::lock_guard<std::mutex> guard(attachments.attachmentsLock);
    return attachments.uncRoots.erase(UncKey(server, share)) > 0;
}

QString PathMap::UncRoot(const QString& server, const QString& share)
{
    Attachments& attachments = TheAttachments();
    std::lock_guard<std::mutex> guard(attachments.attachmentsLock);
    auto it = attachments.uncRoots.find(UncKey(server, share));
    // The string is copied while the lock is held, so a later detach does not disturb the caller's
    // result.
    return it == attachments.uncRoots.end() ? QString() : it->second;
}

void PathMap::AttachDriveLetter(QChar letter, const QString& nativeFolder)
{
    Attachments& attachments = TheAttachments();
    std::lock_guard<std::mutex> guard(attachments.attachmentsLock);
    attachments.letters[letter.toUpper()] = nativeFolder;
    attachments.hidden.erase(letter.toUpper());
}

void PathMap::HideDriveLetter(QChar letter)
{
    Attachments& attachments = TheAttachments();
    std::lock_guard<std::mutex> guard(attachments.attachmentsLock);
    // The attachment has to go too, because DriveRoot looks at attachments before the hidden mark.
    attachments.letters.erase(letter.toUpper());
    attachments.hidden.insert(letter.toUpper());
}

void PathMap::ShowDriveLetter(QChar letter)
{
    Attachments& attachments = TheAttachments();
    std::lock_guard<std::mutex> guard(attachments.attachmentsLock);
    // Does not bring back an attachment that hiding dropped; the letter shows its drives folder
    // again.
    attachments.hidden.erase(letter.toUpper());
}

bool PathMap::IsDriveLetterHidden(QChar letter)
{
    Attachments& attachments = TheAttachments();
    std::lock_guard<std::mutex> guard(attachments.attachmentsLock);
    return attachments.hidden.count(letter.toUpper()) > 0;
}

bool PathMap::DetachDriveLetter(QChar letter)
{
    Attachments& attachments = TheAttachments();
    std::lock_guard<std::mutex> guard(attachments.attachmentsLock);
    return attachments.letters.erase(letter.toUpper()) > 0;
}

QString PathMap::AttachedDriveLetter(QChar letter)
{
    Attachments& attachments = TheAttachments();
    std::lock_guard<std::mutex> guard(attachments.attachmentsLock);
    auto it = attachments.letters.find(letter.toUpper());
    return it == attachments.letters.end() ? QString() : it->second;
}

} // namespace winapi
