#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

// A shared folder (1777, as a temporary folder is) where another user (nobody, through
// setpriv) plants what a program must never write through: a link to a root-only file, a
// file of its own, a FIFO. Only root can act as another user; Available() says so.
class PlantedFiles {
public:
    enum class Kind { Link, ForeignFile, Fifo };
    static constexpr Kind Kinds[] = { Kind::Link, Kind::ForeignFile, Kind::Fifo };
    static const char* Name(Kind kind);

    PlantedFiles();
    // Why planting is impossible here (not root, no setpriv); empty when it is possible.
    static QString UnavailableReason();
    bool Ok() const { return m_ok; }
    // The sticky folder other users write to.
    QString Shared() const { return m_shared; }
    // A root-only file outside it that links point at; it must keep VictimText.
    QString Victim() const { return m_victim; }
    static constexpr const char* VictimText = "root only\n";
    QByteArray VictimContent() const;
    // Plants kind at Shared()/name as the other user; false when that fails.
    bool Plant(Kind kind, const QString& name) const;

    // What a planted name looks like, to compare before and after.
    struct State {
        bool exists = false;
        uid_t owner = 0;
        mode_t mode = 0;
        off_t size = 0;
        QString target;     // of a link
        QByteArray content; // of a regular file
        bool operator==(const State&) const = default;
    };
    static State StateOf(const QString& path);

    // Links to target, made by this user in folder, at name and at every name a log beside
    // it once took, <base>-<process number>.<suffix> for 1 to pid_max (at most 65536: four
    // million links would take minutes; a line on standard output says so). False when one
    // cannot be made.
    static bool LinkEveryProcessName(const QString& folder, const QString& name, const QString& target);

private:
    QTemporaryDir m_base;
    QString m_shared;
    QString m_victim;
    bool m_ok = false;
};
