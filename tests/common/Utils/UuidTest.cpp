/*
 * Checks that created UUIDs are well formed and distinct, and that the machine's UUID is upper
 * case and the same from call to call.
 */
#include "common/Utils/String.h"
#include "common/Utils/Uuid.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace U = Common::Utils::Uuid;

namespace {

// The anchored pattern must match the whole text, so braces, lower-case digits or trailing
// characters fail.
bool IsUpperUuid(const QString& text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(
                                  QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        .match(text)
        .hasMatch();
}

TEST(UuidTest, CreateGivesNewUpperCaseUuids)
{
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = U::Create();
        EXPECT_EQ(id.size(), 36u);
        EXPECT_TRUE(IsUpperUuid(QString::fromStdString(id))) << id;
        seen.insert(QString::fromStdString(id));
        const QString upper = U::CreateUpper();
        EXPECT_TRUE(IsUpperUuid(upper)) << upper.toStdString();
        seen.insert(upper);
    }
    // 100 rounds of two UUIDs make 200. The set drops duplicates, so a repeat within or between
    // the two functions lowers the size.
    EXPECT_EQ(seen.size(), 200);
}

TEST(UuidTest, MachineUuidIsStableWhenTheMachineHasOne)
{
    const QString first = U::GetMachineUuid();
    EXPECT_TRUE(IsUpperUuid(first)) << first.toStdString();
    // The form is checked before this skip, so a machine without an identifier must still yield a
    // well-formed UUID.
    if (QSysInfo::machineUniqueId().isEmpty())
        GTEST_SKIP() << "this machine has no machine identifier";
    EXPECT_EQ(U::GetMachineUuid(), first);
    // Linux keeps the identifier as 32 bare hex digits.
    const QString raw = QString::fromLatin1(QSysInfo::machineUniqueId());
    // Identifiers of another length, such as ones that already have hyphens, are not compared.
    if (raw.size() == 32) {
        EXPECT_EQ(first, Common::Utils::String::FormatAsUuid(raw));
    }
}

} // namespace
