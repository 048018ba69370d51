#include "Gui/Dialogs/ErasureConfirmationDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using Common::DataStructs::StorageDevice;

namespace {

StorageDevice Drive(const std::string& manufacturer, const std::string& model, const std::string& serial,
                    std::uint64_t size, int mediaType)
{
    StorageDevice device;
    device.UUID = serial;
    device.Manufacturer = manufacturer;
    device.Model = model;
    device.Serial = serial;
    device.Size = size;
    device.MediaType = mediaType;
    return device;
}

QStringList RowTexts(QWidget* row)
{
    QStringList texts;
    for (QLabel* label : row->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    return texts;
}

// Runs the dialog and lets the user's part act on it once it is shown.
int RunWith(ErasureConfirmationDialog& dialog, const std::function<void()>& user)
{
    QTimer::singleShot(0, &dialog, [&] {
        if (!QTest::qWaitForWindowExposed(&dialog)) {
            ADD_FAILURE() << "the dialog was never shown";
            dialog.done(-1);
            return;
        }
        user();
    });
    // A part that does not close it: fail rather than hang.
    QTimer::singleShot(10000, &dialog, [&] {
        dialog.done(-1);
    });
    return dialog.exec();
}

} // namespace

TEST(ErasureConfirmationDialogTest, RowsShowDeviceSizeAndMediaAlternating)
{
    // 8 + 8 + 4 = 20 and 8 + 11 + 8 = 27 bytes of device text; the third is as wide as the second.
    const std::vector<StorageDevice> drives {
        Drive("Makerone", "Model 01", "S001", 500107862016ULL, 3),
        Drive("Makertwo", "Model 00002", "SERIAL02", 2000398934016ULL, -1),
        Drive("Makertwo", "Model 00003", "SERIAL03", 1000000000ULL, 0),
    };
    ErasureConfirmationDialog dialog(nullptr, drives, false);
    ASSERT_EQ(dialog.Rows().size(), 3u);

    const QString pad1 = QStringLiteral(" ") + QString(8, ' ');
    const QString pad4 = QString(4, ' ');
    const QStringList first = RowTexts(dialog.Rows()[0]);
    const QStringList second = RowTexts(dialog.Rows()[1]);
    const QStringList third = RowTexts(dialog.Rows()[2]);
    // "500 GB" against the widest "2000 GB": one short, so one block only.
    EXPECT_EQ(
        first,
        (QStringList { "Device: ", "Makerone Model 01 S001" + pad1, "Size: ", "500 GB" + pad4, "Media: ", "NVMe" }));
    EXPECT_EQ(second,
              (QStringList { "Device: ", "Makertwo Model 00002 SERIAL02" + pad4, "Size: ", "2000 GB" + pad4,
                             "Media: ", "Unknown" }));
    // Three short: a blank and one block.
    EXPECT_EQ(third.value(3), "1 GB " + pad4);
    EXPECT_EQ(third.value(5), "Platter");

    // The first and third rows are shaded, and all their labels with them.
    for (int i : { 0, 2 }) {
        EXPECT_EQ(dialog.Rows()[i]->objectName(), "scrollAltRow") << i;
        for (QLabel* label : dialog.Rows()[i]->findChildren<QLabel*>()) {
            EXPECT_EQ(label->objectName(), "scrollAltRow") << i;
        }
    }
    EXPECT_NE(dialog.Rows()[1]->objectName(), "scrollAltRow");
    for (QLabel* label : dialog.Rows()[1]->findChildren<QLabel*>()) {
        EXPECT_NE(label->objectName(), "scrollAltRow");
    }
    // Captions bold, values not.
    const QList<QLabel*> labels = dialog.Rows()[1]->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(labels[i]->property("bold").toBool(), i % 2 == 0) << i;
    }
}

TEST(ErasureConfirmationDialogTest, ColumnFillers)
{
    struct Case {
        int own;
        int widest;
        QString filler;
    };
    const QString block(4, ' ');
    const Case cases[] = {
        { 20, 27, " " + block + block }, { 27, 27, block },         { 26, 27, block },
        { 24, 27, " " + block },         { 23, 27, block + block }, { 0, 11, " " + block + block + block },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErasureConfirmationDialog::ColumnFiller(c.own, c.widest), c.filler) << c.own << " " << c.widest;
    }
    EXPECT_EQ(ErasureConfirmationDialog::MediaText(2), "SSHD");
    EXPECT_EQ(ErasureConfirmationDialog::MediaText(1), "SSD");
    EXPECT_EQ(ErasureConfirmationDialog::MediaText(7), "");
}

TEST(ErasureConfirmationDialogTest, FlaggedFormExplainsTheMediaType)
{
    ErasureConfirmationDialog flagged(nullptr, { Drive("M", "X", "S", 1, 1) }, true);
    ErasureConfirmationDialog normal(nullptr, { Drive("M", "X", "S", 1, 1) }, false);
    auto texts = [](QWidget& dialog) {
        QStringList all;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            all.append(label->text());
        }
        return all.join('\n');
    };
    EXPECT_TRUE(texts(flagged).contains("flagged as a media type that you have prohibited"));
    EXPECT_FALSE(texts(flagged).contains("ALL data on the drive(s)"));
    EXPECT_TRUE(texts(normal).contains("If you proceed, ALL data on the drive(s) listed below will be destroyed."));
    EXPECT_TRUE(texts(normal).contains("Do NOT power off your machine while sanitization is in progress."));
    EXPECT_TRUE(texts(normal).contains("WARNING!"));
}

// Only "&Continue" itself starts an erasure: Enter, Space on the focused button, Escape
// and the header's close all abort.
TEST(ErasureConfirmationDialogTest, OnlyContinueItselfAccepts)
{
    const std::vector<StorageDevice> one { Drive("M", "X", "S", 1, 1) };
    struct Case {
        const char* name;
        std::function<void(ErasureConfirmationDialog&)> user;
        int result;
    };
    const Case cases[] = {
        { "Enter",
          [](ErasureConfirmationDialog& d) {
              QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_Return);
          },
          QDialog::Rejected },
        { "Space on the focus",
          [](ErasureConfirmationDialog& d) {
              QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_Space);
          },
          QDialog::Rejected },
        { "Escape",
          [](ErasureConfirmationDialog& d) {
              QTest::keyClick(&d, Qt::Key_Escape);
          },
          QDialog::Rejected },
        { "close",
          [](ErasureConfirmationDialog& d) {
              d.close();
          },
          QDialog::Rejected },
        { "Alt+C",
          [](ErasureConfirmationDialog& d) {
              QTest::keyClick(&d, Qt::Key_C, Qt::AltModifier);
          },
          QDialog::Accepted },
        { "click",
          [](ErasureConfirmationDialog& d) {
              QTest::mouseClick(d.ContinueButton(), Qt::LeftButton);
          },
          QDialog::Accepted },
    };
    for (const Case& c : cases) {
        ErasureConfirmationDialog dialog(nullptr, one, false);
        bool abortHadFocus = false;
        const int result = RunWith(dialog, [&] {
            abortHadFocus = QApplication::focusWidget() == dialog.AbortButton();
            c.user(dialog);
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_TRUE(abortHadFocus) << c.name;
    }
    EXPECT_TRUE(ErasureConfirmationDialog(nullptr, one, false).AbortButton()->isDefault());
}

TEST(ErasureConfirmationDialogTest, AnEmptyListStillAsksAndContinues)
{
    ErasureConfirmationDialog dialog(nullptr, {}, false);
    EXPECT_TRUE(dialog.Rows().empty());
    EXPECT_EQ(RunWith(dialog,
                      [&] {
                          dialog.ContinueButton()->click();
                      }),
              QDialog::Accepted);
}
