#pragma once

#include <QFile>
#include <QString>

// A file written beside its target under a name of its own and renamed over the target
// only when whole, so that a failure leaves an older target as it was. While it is
// written the run holds it (RunFolders::holdFile): an interruption that ends the run at
// once removes it as well. Removed when destroyed uncommitted.
class PartFile {
public:
    explicit PartFile(QString target);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Makes the part file, new, with the target's permissions when the target exists.
    bool open();
    bool write(const char* data, qint64 size);
    // Flushed to the disk, closed and renamed over the target.
    bool commit();
    QString errorString() const { return m_error; }
    QString partPath() const { return m_part; }

private:
    void discard();

    QString m_target;
    QString m_part;
    QFile m_file;
    QString m_error;
};
