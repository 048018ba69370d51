#pragma once

#include <QByteArray>
#include <QString>

namespace Common::Trust {

// A folder of this run's own in a possibly shared parent: made exclusively under a random
// name, 0700, and removed with everything in it when the object goes. Files are written
// into it exclusively, so a name inside can be a fixed one.
class PrivateFolder {
public:
    // <parent>/<prefix>-XXXXXX; IsValid() says whether it could be made.
    PrivateFolder(const QString& parent, const QString& prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool IsValid() const { return !m_path.isEmpty(); }
    // Empty when the folder could not be made.
    QString Path() const { return m_path; }
    QString FilePath(const QString& name) const;
    // Writes name anew (an earlier file of that name is removed first); false when the
    // folder is missing or the file cannot be written whole.
    bool WriteFile(const QString& name, const QByteArray& content) const;

private:
    QString m_path;
};

} // namespace Common::Trust
