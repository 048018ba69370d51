#include "builder/services/PartFile.h"

#include "builder/services/RunFolders.h"

#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <unistd.h>

PartFile::PartFile(QString target)
    : m_target(std::move(target))
    , m_part(m_target + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".part"))
    , m_file(m_part)
{
}

PartFile::~PartFile()
{
    discard();
}

bool PartFile::open()
{
    RunFolders::holdFile(m_part);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        m_error = m_file.errorString();
        // Nothing of this run's is there to remove.
        RunFolders::releaseFile(m_part);
        m_part.clear();
        return false;
    }
    const QFileInfo existing(m_target);
    if (existing.exists())
        m_file.setPermissions(existing.permissions());
    return true;
}

bool PartFile::write(const char* data, qint64 size)
{
    if (m_file.write(data, size) == size)
        return true;
    m_error = m_file.errorString();
    return false;
}

bool PartFile::commit()
{
    if (!m_file.isOpen())
        return false;
    if (!m_file.flush() || ::fsync(m_file.handle()) != 0) {
        m_error = m_file.errorString().isEmpty() ? QString::fromLocal8Bit(std::strerror(errno)) : m_file.errorString();
        discard();
        return false;
    }
    m_file.close();
    if (std::rename(QFile::encodeName(m_part).constData(), QFile::encodeName(m_target).constData()) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        discard();
        return false;
    }
    RunFolders::releaseFile(m_part);
    m_part.clear();
    return true;
}

void PartFile::discard()
{
    if (m_part.isEmpty())
        return;
    if (m_file.isOpen())
        m_file.close();
    if (m_file.exists())
        m_file.remove();
    RunFolders::releaseFile(m_part);
    m_part.clear();
}
