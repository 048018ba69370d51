#include "support/ProductPackages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

QByteArray ZipOf(const std::vector<std::pair<QByteArray, QByteArray>>& entries)
{
    QTemporaryDir scratch;
    const QByteArray path = scratch.filePath(QStringLiteral("p.zip")).toUtf8();
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    if (!archive)
        return QByteArray();
    for (const auto& [name, content] : entries) {
        zip_source_t* source = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        EXPECT_GE(zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8), 0) << name.constData();
    }
    EXPECT_EQ(zip_close(archive), 0);
    QFile file(QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QByteArray ManifestJson(const char* name, const char* architecture, const QByteArray& more)
{
    return QByteArray(R"({"name":")") + name + R"(","description":")" + name + R"( product","architecture":")"
        + architecture + R"(","startItem":"/p/p")" + (more.isEmpty() ? QByteArray() : "," + more) + "}";
}
