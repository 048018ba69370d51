#pragma once

// The quillmere program in its text mode in a tmux pane, on a test machine of its own: what
// the program tests of the text mode share.
#include "support/EraseTestDrives.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"
#include "support/TmuxSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class TextModeProgram : public ::testing::Test {
protected:
    static constexpr int kSsd = 0;
    static constexpr int kNvme = 1;
    static inline const QString kSsdSerial = QStringLiteral("E2EATASSD01");
    static inline const QString kNvmeSerial = QStringLiteral("E2ENVMSSD01");

    void TearDown() override
    {
        for (const QString& name : QDir(temp.path()).entryList({ "asan*" }, QDir::Files)) {
            QFile report(temp.filePath(name));
            report.open(QIODevice::ReadOnly);
            ADD_FAILURE() << report.readAll().toStdString();
        }
    }

    QStringList Environment() const
    {
        return { "WINAPI_MACHINE=" + machine.Root(),
                 "TMPDIR=" + temp.path(),
                 "HOME=" + home.path(),
                 "ASAN_OPTIONS=log_path=" + temp.filePath("asan"),
                 "QT_QPA_PLATFORM=offscreen",
                 "LSAN_OPTIONS=print_suppressions=0:suppressions=" QM_SOURCE_DIR
                 "/tests/support/share-client-lsan.supp" };
    }

    std::unique_ptr<TmuxSession> Start(const QStringList& options, int width = 80, int height = 25)
    {
        QStringList command { QStringLiteral(QM_BINARY_DIR "/eraser/quillmere"), "--console", "--raid-skip" };
        command += options;
        auto session = std::make_unique<TmuxSession>(command, width, height, Environment());
        EXPECT_TRUE(session->Started());
        return session;
    }

    // A machine whose inventory comes from fixed WMI answers (wmi/*.json), with three drives.
    void FixedInventory()
    {
        machine.SetDescription(QJsonObject { { "hardwareSource", "fixtures" } });
        const auto rows = [this](const char* name, const QJsonArray& answer) {
            machine.WriteFile(QStringLiteral("wmi/%1.json").arg(QLatin1String(name)), QJsonDocument(answer).toJson());
        };
        rows("Win32_ComputerSystem", { QJsonObject { { "Manufacturer", "Maker" }, { "Model", "Laptop 5" } } });
        rows("Win32_SystemEnclosure", { QJsonObject { { "SerialNumber", "PC-1" } } });
        rows("Win32_BaseBoard",
             { QJsonObject { { "Manufacturer", "Board Co" }, { "Product", "B-1" }, { "SerialNumber", "MB-1" } } });
        rows("Win32_PhysicalMemoryArray", { QJsonObject { { "MemoryDevices", 4 } } });
        const QJsonObject module { { "Capacity", "8589934592" }, { "SMBIOSMemoryType", 26 }, { "FormFactor", 8 } };
        rows("Win32_PhysicalMemory", { module, module });
        for (int drive : { kSsd, kNvme, 2 })
            ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, drive));
        StorageDrives::Set(machine,
                           QJsonArray { EraseTestDrives::Entry(EraseTestDrives::Kind::AtaSsd, kSsd),
                                        EraseTestDrives::Entry(EraseTestDrives::Kind::NvmeSsd, kNvme),
                                        EraseTestDrives::Entry(EraseTestDrives::Kind::SasHdd, 2) },
                           EraseTestDrives::kSpeedFactor);
    }

    // The program's log (debug.txt in its temporary folder).
    QString DebugLog() const
    {
        QFile file(temp.filePath("debug.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The screen line holding the text, or -1.
    static int LineOf(const QStringList& lines, const QString& text)
    {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(text))
                return i;
        return -1;
    }

    // Clicks the first place the text shows.
    static bool ClickOn(TmuxSession& tmux, const QString& text)
    {
        const QStringList lines = tmux.Lines();
        const int y = LineOf(lines, text);
        if (y < 0)
            return false;
        tmux.Click(static_cast<int>(lines[y].indexOf(text)) + 1, y);
        return true;
    }

    // Clicks on the text until what it should bring about shows: under load a mouse report
    // can reach the program torn, and then it is not a click.
    static bool ClickUntil(TmuxSession& tmux, const QString& text, const std::function<bool(const QString&)>& done)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!ClickOn(tmux, text))
                return done(tmux.Capture()) || tmux.IsDead();
            if (tmux.WaitFor(
                    [&](const QString& s) {
                        return done(s) || tmux.IsDead();
                    },
                    std::chrono::seconds(3)))
                return true;
        }
        return false;
    }

    static bool Continue(TmuxSession& tmux)
    {
        return ClickUntil(tmux, "Continue", [](const QString& s) {
            return !s.contains("Do you still want to exit?");
        });
    }

    // Exits as the operator does, so the Controller releases what it holds (the shares).
    static void Exit(TmuxSession& tmux)
    {
        tmux.SendKeys({ "M-x" });
        ASSERT_TRUE(tmux.WaitForText("Do you still want to exit?")) << tmux.Capture().toStdString();
        ASSERT_TRUE(Continue(tmux));
        EXPECT_TRUE(tmux.WaitForExit(std::chrono::seconds(60)).has_value());
    }

    TestMachine machine;
    QTemporaryDir temp;
    QTemporaryDir home;
};
