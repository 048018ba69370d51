#pragma once

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Runs every file of one corpus folder through a fuzz target, so inputs the fuzzer
// found, and the seeds, stay covered by the ordinary test run.
template <class Target>
void ReplayCorpus(const QString& folder, Target target)
{
    const QDir directory(QStringLiteral(QM_SOURCE_DIR "/tests/fuzz/corpus/") + folder);
    const QStringList files = directory.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << directory.path().toStdString();
    for (const QString& name : files) {
        QFile file(directory.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        SCOPED_TRACE(name.toStdString());
        target(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    }
}
