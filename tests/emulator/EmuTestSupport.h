/*
 * Gives the emulator tests a drive built from JSON that they can drive in one-line calls, with
 * helpers for decoding blocks and running shell commands. The constructor parses the entry and
 * creates the drive in its temporary folder; the command helpers then pack registers into a task
 * file and differ in the data direction. Replies are sorted by Ok and Aborted. Checks inside the
 * helpers are non-fatal, so a failed one marks the test but lets it run on.
 */
#pragma once

#include "emulator/core/DriveFactory.h"
#include "emulator/core/EmulatedDrive.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace emu::test {

// A drive built from a drives.json entry in a temporary machine folder, on a clock that
// moves only when the test advances it.
struct TestDrive {
    // Declared before the drive and so destroyed after it: the folder goes once this object has
    // let go of the drive.
    QTemporaryDir dir;
    std::shared_ptr<SimClock> clock = std::make_shared<SimClock>(0.0);
    std::shared_ptr<EmulatedDrive> drive;

    explicit TestDrive(const QJsonObject& entry)
    {
        QString error;
        const auto spec = DriveSpec::FromJson(entry, &error);
        EXPECT_TRUE(spec.has_value()) << error.toStdString();
        // ASSERT macros cannot be used in a constructor, so the failure is recorded above and this
        // return keeps the empty optional from being dereferenced; drive then stays null.
        if (!spec)
            return;
        drive = DriveFactory::Create(*spec, dir.path(), clock, &error);
        EXPECT_NE(drive, nullptr) << error.toStdString();
    }

    EmulatedDrive* operator->() const { return drive.get(); }

    AtaReply Ata(uint8_t command, uint16_t feature = 0, uint16_t count = 0, uint64_t lba = 0, uint8_t device = 0)
    {
        return drive->ExecuteAta(AtaTaskFile { command, feature, count, lba, device }, {}, DataDirection::None);
    }
    AtaReply AtaIn(std::span<uint8_t> data, uint8_t command, uint16_t feature = 0, uint16_t count = 0, uint64_t lba = 0,
                   uint8_t device = 0)
    {
        return drive->ExecuteAta(AtaTaskFile { command, feature, count, lba, device }, data, DataDirection::In);
    }
    AtaReply AtaOut(std::span<uint8_t> data, uint8_t command, uint16_t feature = 0, uint16_t count = 0,
                    uint64_t lba = 0, uint8_t device = 0)
    {
        return drive->ExecuteAta(AtaTaskFile { command, feature, count, lba, device }, data, DataDirection::Out);
    }
    std::array<uint8_t, 512> Identify()
    {
        std::array<uint8_t, 512> data {};
        EXPECT_TRUE(Ok(AtaIn(data, 0xEC)));
        return data;
    }
    std::vector<uint8_t> ReadBytes(uint64_t offset, size_t length)
    {
        std::vector<uint8_t> out(length);
        EXPECT_EQ(drive->Read(offset, out).status, IoStatus::Ok);
        return out;
    }
    void WriteBytes(uint64_t offset, const std::vector<uint8_t>& bytes)
    {
        EXPECT_EQ(drive->Write(offset, bytes).status, IoStatus::Ok);
    }

    static bool Ok(const AtaReply& reply)
    {
        return reply.transport == Transport::Delivered && (reply.registers.status & AtaStatus::Err) == 0
            && (reply.registers.status & AtaStatus::Drdy) != 0;
    }
    // Narrower than "not Ok": a command refused with IdNotFound alone is neither Ok nor Aborted.
    static bool Aborted(const AtaReply& reply)
    {
        return reply.transport == Transport::Delivered && (reply.registers.status & AtaStatus::Err) != 0
            && (reply.registers.error & AtaError::Abrt) != 0;
    }
};

// Words are little-endian byte pairs: bytes 0x34, 0x12 at offsets 2 and 3 make word 1 equal to
// 0x1234. The caller keeps word * 2 + 1 inside the span.
inline uint16_t Word(std::span<const uint8_t> data, size_t word)
{
    return static_cast<uint16_t>(data[word * 2] | data[word * 2 + 1] << 8);
}

// Text that does not parse gives an empty object here, not an error.
inline QJsonObject Entry(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Runs a program with `input` on standard input and returns what it printed.
inline std::string RunWithInput(const std::string& command, const std::string& input)
{
    char path[] = "/tmp/emu-test-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE* file = fdopen(fd, "w");
    fwrite(input.data(), 1, input.size(), file);
    // Closing flushes the buffered input, so the command started below finds it in the file.
    fclose(file);
    std::string output;
    if (FILE* pipe = popen((command + " < " + path + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    unlink(path);
    return output;
}

// Standard input is an empty file, so a program that reads it sees the end at once instead of
// waiting.
inline std::string RunCommand(const std::string& command)
{
    return RunWithInput(command, {});
}

} // namespace emu::test
