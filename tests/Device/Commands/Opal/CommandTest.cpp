#include "Device/Commands/Opal/Command.h"

#include "ScriptedCarrier.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using OpalTest::Bytes;
using OpalTest::Get32;

// The bytes appended after the headers.
Bytes Payload(const Opal::Command& command)
{
    const auto* p = command.GetCommandBuffer();
    return Bytes(p + Opal::Command::HeaderSize, p + command.GetUsedLength());
}

struct EncodingCase {
    const char* name;
    std::function<void(Opal::Command&)> build;
    Bytes expected;
};

Bytes Prefixed(Bytes header, std::size_t count, std::uint8_t fill)
{
    header.insert(header.end(), count, fill);
    return header;
}

TEST(CommandTest, EncodesAtoms)
{
    const EncodingCase cases[] = {
        { "empty string",
          [](Opal::Command& c) {
              c.AddToken("");
          },
          { 0xA1, 0x00 } },
        { "one byte",
          [](Opal::Command& c) {
              c.AddToken("A");
          },
          { 0xA1, 'A' } },
        { "15 bytes",
          [](Opal::Command& c) {
              c.AddToken(std::string(15, 'x'));
          },
          Prefixed({ 0xAF }, 15, 'x') },
        { "16 bytes",
          [](Opal::Command& c) {
              c.AddToken(std::string(16, 'y'));
          },
          Prefixed({ 0xD0, 0x10 }, 16, 'y') },
        { "2047 bytes",
          [](Opal::Command& c) {
              c.AddToken(std::string(2047, 'z'));
          },
          Prefixed({ 0xD7, 0xFF }, 2047, 'z') },
        { "2048 bytes refused",
          [](Opal::Command& c) {
              c.AddToken(std::string(2048, 'z'));
          },
          {} },
        { "uint 0",
          [](Opal::Command& c) {
              c.AddUint(0);
          },
          { 0x00 } },
        { "uint 63",
          [](Opal::Command& c) {
              c.AddUint(63);
          },
          { 0x3F } },
        { "uint 64",
          [](Opal::Command& c) {
              c.AddUint(64);
          },
          { 0x81, 0x40 } },
        { "uint 255",
          [](Opal::Command& c) {
              c.AddUint(255);
          },
          { 0x81, 0xFF } },
        { "uint 256",
          [](Opal::Command& c) {
              c.AddUint(256);
          },
          { 0x82, 0x01, 0x00 } },
        { "uint 60000",
          [](Opal::Command& c) {
              c.AddUint(60000);
          },
          { 0x82, 0xEA, 0x60 } },
        { "uint 65536",
          [](Opal::Command& c) {
              c.AddUint(65536);
          },
          { 0x84, 0x00, 0x01, 0x00, 0x00 } },
        { "uint 2^32-1",
          [](Opal::Command& c) {
              c.AddUint(0xFFFFFFFF);
          },
          { 0x84, 0xFF, 0xFF, 0xFF, 0xFF } },
        { "uint 2^32",
          [](Opal::Command& c) {
              c.AddUint(0x100000000);
          },
          { 0x88, 0, 0, 0, 1, 0, 0, 0, 0 } },
        { "uid",
          [](Opal::Command& c) {
              c.AddUid(Opal::Uids::SidAuthority);
          },
          { 0xA8, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x06 } },
        { "control and tiny",
          [](Opal::Command& c) {
              c.AddControl(Opal::Token::StartName);
              c.AddControl(Opal::Tiny(3));
          },
          { 0xF2, 0x03 } },
        { "raw bytes",
          [](Opal::Command& c) {
              c.AddBytes({ 0xA8, 1, 2 });
          },
          { 0xA8, 1, 2 } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto command = std::make_unique<Opal::Command>();
        test.build(*command);
        EXPECT_EQ(Payload(*command), test.expected);
        EXPECT_FALSE(command->Overflowed());
    }
}

TEST(CommandTest, BeginCallWritesCallHeader)
{
    auto command = std::make_unique<Opal::Command>();
    command->AddUint(7);
    command->BeginCall(Opal::Uids::SessionManager, Opal::Uids::StartSessionMethod);
    EXPECT_EQ(command->GetUsedLength(), 75u);
    EXPECT_EQ(Payload(*command),
              OpalTest::Cat({ { 0xF8 },
                              OpalTest::UidAtom(Opal::Uids::SessionManager),
                              OpalTest::UidAtom(Opal::Uids::StartSessionMethod) }));
}

TEST(CommandTest, CompleteFillsLengthsAndPads)
{
    auto command = std::make_unique<Opal::Command>();
    command->BeginCall(Opal::Uids::ThisSp, Opal::Uids::RevertSpMethod); // a 19-byte payload
    command->Complete(false);
    const Bytes header(command->GetCommandBuffer(), command->GetCommandBuffer() + 56);
    EXPECT_EQ(Get32(header, 52), 19u);
    EXPECT_EQ(command->GetUsedLength(), 76u);
    EXPECT_EQ(command->GetCommandBuffer()[75], 0x00);
    EXPECT_EQ(Get32(header, 40), 32u);
    EXPECT_EQ(Get32(header, 16), 56u);
    EXPECT_EQ(command->GetTransferLength(), 512u);
}

TEST(CommandTest, CompleteWithStatusListAppendsIt)
{
    auto command = std::make_unique<Opal::Command>();
    command->BeginCall(Opal::Uids::ThisSp, Opal::Uids::RevertSpMethod);
    command->AddControl(Opal::Token::StartList);
    command->AddControl(Opal::Token::EndList);
    command->Complete(true);
    const Bytes payload = Payload(*command);
    ASSERT_EQ(payload.size(), 28u); // 27 bytes and one of padding
    const Bytes tail(payload.end() - 7, payload.end() - 1);
    EXPECT_EQ(tail, (Bytes { 0xF9, 0xF0, 0x00, 0x00, 0x00, 0xF1 }));
    EXPECT_EQ(Get32(Bytes(command->GetCommandBuffer(), command->GetCommandBuffer() + 56), 52), 27u);
    EXPECT_EQ(command->GetUsedLength() % 4, 0u);
}

TEST(CommandTest, HeaderFieldsAreBigEndian)
{
    auto command = std::make_unique<Opal::Command>();
    command->SetComId(0x07FE);
    command->SetTperSessionNumber(0x01020304);
    command->SetHostSessionNumber(105);
    const Bytes header(command->GetCommandBuffer(), command->GetCommandBuffer() + 56);
    EXPECT_EQ(header[4], 0x07);
    EXPECT_EQ(header[5], 0xFE);
    EXPECT_EQ(Get32(header, 20), 0x01020304u);
    EXPECT_EQ(Get32(header, 24), 105u);
}

TEST(CommandTest, TransferLengthRoundsToBlocks)
{
    auto command = std::make_unique<Opal::Command>();
    command->AddBytes(Bytes(512 - 56, 0x11));
    command->Complete(false);
    EXPECT_EQ(command->GetTransferLength(), 512u);
    command->AddControl(Opal::Token::EndList);
    command->Complete(false);
    EXPECT_EQ(command->GetTransferLength(), 1024u);
}

TEST(CommandTest, TokensBeyondTheBufferAreRefused)
{
    auto command = std::make_unique<Opal::Command>();
    command->AddBytes(Bytes(Opal::Command::CommandBufferSize - 56 - 1, 0x22));
    EXPECT_FALSE(command->Overflowed());
    command->AddUint(0x1234);
    EXPECT_TRUE(command->Overflowed());
    EXPECT_EQ(command->GetUsedLength(), Opal::Command::CommandBufferSize - 1);
}

} // namespace
