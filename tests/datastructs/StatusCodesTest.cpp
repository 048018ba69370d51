#include "datastructs/StatusCodes.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

using Common::DataStructs::StatusCodeToText;

TEST(StatusCodesTest, KnownCodesGiveTheirSentences)
{
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        { 100, "The erasure standard is not supported." },
        { 107, "Some internal attributes (GBB flags) have abnormal values." },
        { 200, "Self-test completed without error." },
        { 217, "Self-test completed with a failure in another segment." },
        { 300, "Remapped sectors count reaches or exceeds the configured threshold." },
        { 322, "Drive doesn't support remapped sectors erasure." },
        { 328, "DCO area removed." },
        { 400, "Erasure was interrupted and resumed." },
        { 406, "Number of attempts to resume the erasure exceeds the allowed threshold." },
        { 500, "User cancelled erasure." },
        { 528, "%1 sector(s) failed to overwrite." },
        { 531,
          "DISCLAIMER: Some of the drive areas have not been erased by user's choice and may contain recoverable user "
          "data!" },
        { 536, "Sanitization uses vendor-specific purge commands." },
        { 599, "Verification does not meet the IEEE recommendations." },
        { 600, "User cancelled verification." },
        { 605, "%1 sector(s) failed the verification." },
        { 607,
          "Alternative verification (absence of the previously written pattern) used. Please refer to the manual." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusCodeToText(c.code), c.text) << c.code;
    }
}

TEST(StatusCodesTest, CodesOutsideTheTableGiveEmptyText)
{
    for (int code : { -1, 0, 99, 108, 199, 218, 329, 407, 537, 598, 608, 1000 }) {
        EXPECT_EQ(StatusCodeToText(code), "") << code;
    }
}

TEST(StatusCodesTest, EveryGroupHasItsCount)
{
    int count = 0;
    for (int code = 0; code < 1000; ++code) {
        if (!StatusCodeToText(code).empty())
            ++count;
    }
    EXPECT_EQ(count, 108);
}

namespace {

class FixedTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (QByteArray(context) == "QObject" && QByteArray(sourceText) == "User cancelled erasure.") {
            return QStringLiteral("L'utilisateur a annul\u00e9 l'effacement.");
        }
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(StatusCodesTest, TextsAreTranslatedInTheQObjectContext)
{
    FixedTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    EXPECT_EQ(StatusCodeToText(500), "L'utilisateur a annul\xc3\xa9 l'effacement.");
    EXPECT_EQ(StatusCodeToText(600), "User cancelled verification.");
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(StatusCodeToText(500), "User cancelled erasure.");
}
