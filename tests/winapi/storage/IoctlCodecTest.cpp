/*
 * Checks the codec that turns raw storage control buffers into request structures and writes the
 * replies back as raw bytes. The helper functions build one well-formed buffer for each kind of
 * request. Acceptance tests decode that buffer and compare fields, while rejection tests take a
 * fresh one per case, break a single thing and expect a particular status. Reply tests mostly
 * decode first and then encode into the same memory, because the decoded request tells the encoder
 * where sense or data belongs. The literal sizes and offsets, such as 48 and 56 for the two direct
 * headers, hold for 8-byte pointers.
 */
#include "winapi/storage/IoctlCodec.h"
#include "winapi/storage/NtDdScsi.h"
#include "winapi/storage/WinIoCtl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace winapi::storage::Codec;

namespace {

// The span only views the caller's object, so that object has to outlive its use. It covers the
// full structure including padding; a test that wants a short input cuts it with first().
template <class T>
std::span<const std::uint8_t> Bytes(const T& value)
{
    return { reinterpret_cast<const std::uint8_t*>(&value), sizeof(T) };
}

// The two task files get different values at different indexes, so a decoder that swapped them or
// shifted a byte would be noticed. The caller keeps ownership of the buffer, which must hold the
// 512 bytes announced here.
ATA_PASS_THROUGH_DIRECT ValidAta(std::uint8_t* buffer)
{
    ATA_PASS_THROUGH_DIRECT apt {};
    apt.Length = sizeof(apt);
    apt.AtaFlags = ATA_FLAGS_DATA_IN | ATA_FLAGS_DRDY_REQUIRED;
    apt.DataTransferLength = 512;
    apt.TimeOutValue = 5;
    apt.DataBuffer = buffer;
    apt.CurrentTaskFile[6] = 0xEC;
    apt.PreviousTaskFile[0] = 0x12;
    return apt;
}

SCSI_PASS_THROUGH_DIRECT ValidScsi(std::uint8_t* buffer)
{
    SCSI_PASS_THROUGH_DIRECT sptd {};
    sptd.Length = sizeof(sptd);
    sptd.CdbLength = 6;
    sptd.Cdb[0] = 0x12;
    sptd.Cdb[4] = 96;
    sptd.SenseInfoLength = 64;
    // Sense starts directly behind the 56-byte header and takes 64 bytes, so a request built here
    // needs an output length of at least 56 + 64 = 120. The tests pass 120 for that reason.
    sptd.SenseInfoOffset = sizeof(sptd);
    sptd.DataIn = SCSI_IOCTL_DATA_IN;
    sptd.DataTransferLength = 96;
    sptd.DataBuffer = buffer;
    sptd.TimeOutValue = 5;
    return sptd;
}

// The extended request as the device layer lays it out: CDB at 56, address and sense after it.
std::vector<std::uint8_t> ValidScsiEx(std::uint8_t* buffer, std::uint8_t cdbLength)
{
    // 160 bytes hold the longest layout used: with a 16-byte CDB the sense area starts at 79 + 16
    // = 95 and ends at 95 + 64 = 159.
    std::vector<std::uint8_t> raw(160, 0);
    auto* ex = reinterpret_cast<SCSI_PASS_THROUGH_DIRECT_EX*>(raw.data());
    ex->Version = 0;
    ex->Length = sizeof(SCSI_PASS_THROUGH_DIRECT_EX);
    ex->CdbLength = cdbLength;
    ex->StorAddressLength = 16;
    // The 16 address bytes end exactly where sense begins. For a 10-byte CDB the command fills 56
    // to 65, the address 73 to 88, and sense starts at 89.
    ex->StorAddressOffset = 63 + cdbLength;
    ex->SenseInfoOffset = 79 + cdbLength;
    ex->SenseInfoLength = 64;
    ex->DataDirection = SCSI_IOCTL_DATA_IN;
    ex->DataInBuffer = buffer;
    ex->DataInTransferLength = 512;
    ex->TimeOutValue = 5;
    raw[56] = 0x9E;
    STOR_ADDRESS_BTL8 address {};
    address.Type = STOR_ADDRESS_TYPE_BTL8;
    address.AddressLength = STOR_ADDR_BTL8_ADDRESS_LENGTH;
    address.Target = 3;
    // Copied rather than written through a pointer, since 63 plus an even CDB length is odd and
    // therefore not aligned for the address structure.
    std::memcpy(raw.data() + ex->StorAddressOffset, &address, sizeof(address));
    return raw;
}

// Lays out the command structure with its 64 command bytes at offset 80, and the payload behind
// them at 80 + 64 = 144. Only one direction is filled in; the offset and length of the other stay
// zero from the vector's initial fill.
std::vector<std::uint8_t> ValidProtocolCommand(std::uint32_t dataLength, bool toDevice)
{
    std::vector<std::uint8_t> raw(144 + dataLength, 0);
    auto* cmd = reinterpret_cast<STORAGE_PROTOCOL_COMMAND*>(raw.data());
    cmd->Version = STORAGE_PROTOCOL_STRUCTURE_VERSION;
    cmd->Length = sizeof(STORAGE_PROTOCOL_COMMAND);
    cmd->ProtocolType = ProtocolTypeNvme;
    cmd->Flags = STORAGE_PROTOCOL_COMMAND_FLAG_ADAPTER_REQUEST;
    cmd->CommandLength = STORAGE_PROTOCOL_COMMAND_LENGTH_NVME;
    cmd->TimeOutValue = 30;
    cmd->CommandSpecific = STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND;
    if (toDevice) {
        cmd->DataToDeviceBufferOffset = 144;
        cmd->DataToDeviceTransferLength = dataLength;
        // Each payload byte equals its own index, so a decoder that starts copying at the wrong
        // offset yields wrong values and not just a wrong count.
        for (std::uint32_t i = 0; i < dataLength; ++i)
            raw[144 + i] = static_cast<std::uint8_t>(i);
    } else {
        cmd->DataFromDeviceBufferOffset = 144;
        cmd->DataFromDeviceTransferLength = dataLength;
    }
    raw[80] = 0x84;      // opcode, dword 0 byte 0
    raw[80 + 4] = 1;     // NSID
    raw[80 + 40] = 0x02; // CDW10
    return raw;
}

} // namespace

TEST(IoctlCodecTest, AtaPassThroughDecodesEveryField)
{
    std::uint8_t data[512];
    // Const, because decoding only needs to read the request. The reply test uses a writable copy
    // instead.
    const ATA_PASS_THROUGH_DIRECT apt = ValidAta(data);
    AtaPassThroughRequest request;
    ASSERT_EQ(DecodeAtaPassThroughDirect(Bytes(apt), sizeof(apt), request), Status::Ok);
    EXPECT_EQ(request.ataFlags, ATA_FLAGS_DATA_IN | ATA_FLAGS_DRDY_REQUIRED);
    EXPECT_EQ(request.dataLength, 512u);
    EXPECT_EQ(request.timeoutSeconds, 5u);
    // Compares addresses: the request must carry the caller's own buffer pointer, not a pointer to
    // other storage.
    EXPECT_EQ(request.data, data);
    EXPECT_EQ(request.current[6], 0xEC);
    EXPECT_EQ(request.previous[0], 0x12);
}

// Each row changes either the structure or one of the two lengths and leaves the rest valid, so
// the expected status can be traced to that one change. A short input counts as an invalid
// parameter, while a short output has a status of its own.
TEST(IoctlCodecTest, AtaPassThroughRejectsMalformedRequests)
{
    std::uint8_t data[512];
    struct Case {
        const char* name;
        std::function<void(ATA_PASS_THROUGH_DIRECT&)> spoil;
        std::size_t inLength;
        std::size_t outLength;
        Status expected;
    };
    const Case cases[] = {
        { "wrong length field",
          [](auto& a) {
              a.Length = 44;
          },
          48, 48, Status::InvalidParameter },
        { "short input", [](auto&) {}, 40, 48, Status::InvalidParameter },
        { "short output", [](auto&) {}, 48, 40, Status::BufferTooSmall },
        { "both directions",
          [](auto& a) {
              // ValidAta already sets the data-in flag, so adding data-out leaves both set, which
              // the decoder must refuse as contradictory.
              a.AtaFlags |= ATA_FLAGS_DATA_OUT;
          },
          48, 48, Status::InvalidParameter },
        { "data without buffer",
          [](auto& a) {
              // DataTransferLength is still 512 here, so the request promises data but names no
              // place for it.
              a.DataBuffer = nullptr;
          },
          48, 48, Status::InvalidParameter },
    };
    for (const Case& c : cases) {
        // Rebuilt for every row, otherwise the damage done by one case would carry over into the
        // next.
        ATA_PASS_THROUGH_DIRECT apt = ValidAta(data);
        c.spoil(apt);
        AtaPassThroughRequest request;
        EXPECT_EQ(DecodeAtaPassThroughDirect(Bytes(apt).first(c.inLength), c.outLength, request), c.expected) << c.name;
    }
}

TEST(IoctlCodecTest, AtaReplyWritesBothTaskFilesIntoTheSameBuffer)
{
    std::uint8_t data[512];
    ATA_PASS_THROUGH_DIRECT apt = ValidAta(data);
    auto* raw = reinterpret_cast<std::uint8_t*>(&apt);
    const TaskFile previous { 1, 2, 3, 4, 5, 6, 7, 0 };
    const TaskFile current { 0x04, 0, 0, 0, 0, 0x40, 0x51, 0 };
    // Input and output are the same memory, as with a buffered control call. The encoder must
    // therefore replace the task files without losing the other header fields, which the
    // DataBuffer check at the end confirms.
    EXPECT_EQ(EncodeAtaPassThroughDirectReply({ raw, sizeof(apt) }, { raw, sizeof(apt) }, previous, current), 48u);
    EXPECT_EQ(apt.CurrentTaskFile[0], 0x04);
    EXPECT_EQ(apt.CurrentTaskFile[6], 0x51);
    EXPECT_EQ(apt.PreviousTaskFile[4], 5);
    EXPECT_EQ(apt.DataBuffer, data);
}

TEST(IoctlCodecTest, ScsiPassThroughDecodesDirectionAndBuffers)
{
    std::uint8_t data[96];
    const SCSI_PASS_THROUGH_DIRECT sptd = ValidScsi(data);
    ScsiPassThroughRequest request;
    // The input is just the 56-byte header while the output length is 120. Decoding still
    // succeeds, so the sense area is measured against the output and need not be present in the
    // input.
    ASSERT_EQ(DecodeScsiPassThroughDirect(Bytes(sptd), 120, request), Status::Ok);
    // The CDB field has room for 16 bytes, but the decoded vector must be cut to CdbLength, here
    // 6.
    EXPECT_EQ(request.cdb, (std::vector<std::uint8_t> { 0x12, 0, 0, 0, 96, 0 }));
    EXPECT_EQ(request.direction, ScsiDirection::In);
    EXPECT_EQ(request.dataIn, data);
    EXPECT_EQ(request.dataInLength, 96u);
    EXPECT_EQ(request.dataOut, nullptr);
    EXPECT_EQ(request.senseOffset, 56u);
}

// All rows expect the same status, including the one with a short output, unlike the ATA table.
// The sense row needs no change to the header: sense ends at 120, and an output of 100 is enough
// to make it invalid.
TEST(IoctlCodecTest, ScsiPassThroughRejectsMalformedRequests)
{
    std::uint8_t data[96];
    struct Case {
        const char* name;
        std::function<void(SCSI_PASS_THROUGH_DIRECT&)> spoil;
        std::size_t outLength;
    };
    const Case cases[] = {
        { "wrong length field",
          [](auto& s) {
              s.Length = 44;
          },
          120 },
        { "empty CDB",
          [](auto& s) {
              s.CdbLength = 0;
          },
          120 },
        { "CDB over 16 bytes",
          [](auto& s) {
              // One more than the 16 bytes the fixed CDB field can hold; reading that many would
              // run into the memory behind it.
              s.CdbLength = 17;
          },
          120 },
        { "bidirectional",
          [](auto& s) {
              s.DataIn = SCSI_IOCTL_DATA_BIDIRECTIONAL;
          },
          120 },
        { "data without buffer",
          [](auto& s) {
              s.DataBuffer = nullptr;
          },
          120 },
        { "sense beyond the output", [](auto&) {}, 100 },
        { "sense inside the header",
          [](auto& s) {
              // Offset 20 lies within the 56-byte header, so writing sense there would overwrite
              // header fields in the reply.
              s.SenseInfoOffset = 20;
          },
          120 },
    };
    for (const Case& c : cases) {
        SCSI_PASS_THROUGH_DIRECT sptd = ValidScsi(data);
        c.spoil(sptd);
        ScsiPassThroughRequest request;
        EXPECT_EQ(DecodeScsiPassThroughDirect(Bytes(sptd), c.outLength, request), Status::InvalidParameter) << c.name;
    }
}

TEST(IoctlCodecTest, ScsiReplyPlacesSenseAtTheRequestedOffset)
{
    std::uint8_t data[96];
    // The reply needs room behind the header, so the request is copied into a 120-byte buffer: 56
    // for the header and 64 for sense.
    std::vector<std::uint8_t> raw(120, 0);
    const SCSI_PASS_THROUGH_DIRECT sptd = ValidScsi(data);
    std::memcpy(raw.data(), &sptd, sizeof(sptd));
    ScsiPassThroughRequest request;
    ASSERT_EQ(DecodeScsiPassThroughDirect(raw, raw.size(), request), Status::Ok);
    ScsiPassThroughReply reply;
    reply.scsiStatus = 2;
    reply.sense = { 0x72, 0x05, 0x20, 0x00 };
    reply.dataInTransferred = 36;
    // The return value counts the bytes really used: 56 of header plus 4 of sense gives 60, not
    // the 120 available.
    EXPECT_EQ(EncodeScsiPassThroughReply(raw, raw, request, reply), 60u);
    const auto* out = reinterpret_cast<const SCSI_PASS_THROUGH_DIRECT*>(raw.data());
    EXPECT_EQ(out->ScsiStatus, 2);
    // The lengths in the header change meaning on the way back: 64 bytes of sense were offered and
    // 4 written, 96 bytes of data were asked for and 36 moved.
    EXPECT_EQ(out->SenseInfoLength, 4);
    EXPECT_EQ(out->DataTransferLength, 36u);
    EXPECT_EQ(raw[56], 0x72);
    EXPECT_EQ(raw[58], 0x20);
}

TEST(IoctlCodecTest, ScsiExReadsAddressAndSenseFromTheHeaderOffsets)
{
    // The address and sense offsets move with the CDB length, so several lengths are tried to show
    // that the decoder follows the header and does not assume fixed positions.
    for (std::uint8_t cdbLength : { 6, 10, 12, 16 }) {
        std::uint8_t data[512];
        std::vector<std::uint8_t> raw = ValidScsiEx(data, cdbLength);
        ScsiPassThroughRequest request;
        // The cast to int matters in the failure message, because a std::uint8_t would be printed
        // as a character.
        ASSERT_EQ(DecodeScsiPassThroughDirectEx(raw, raw.size(), request), Status::Ok) << int(cdbLength);
        EXPECT_TRUE(request.extended);
        EXPECT_EQ(request.cdb.size(), cdbLength);
        EXPECT_EQ(request.cdb[0], 0x9E);
        EXPECT_EQ(request.targetId, 3);
        EXPECT_EQ(request.senseOffset, 79u + cdbLength);
        EXPECT_EQ(request.dataIn, data);
        ScsiPassThroughReply reply;
        // 18 bytes is less than the 64 offered, so the reply must lower SenseInfoLength as well as
        // fill the area.
        reply.sense.assign(18, 0x70);
        reply.dataInTransferred = 32;
        EncodeScsiPassThroughReply(raw, raw, request, reply);
        const auto* ex = reinterpret_cast<const SCSI_PASS_THROUGH_DIRECT_EX*>(raw.data());
        EXPECT_EQ(ex->SenseInfoLength, 18);
        EXPECT_EQ(ex->DataInTransferLength, 32u);
        EXPECT_EQ(raw[79 + cdbLength], 0x70);
    }
}

TEST(IoctlCodecTest, ScsiExRejectsMalformedRequests)
{
    std::uint8_t data[512];
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    };
    // Gives the spoilers a typed view of the raw bytes. They receive the whole vector because one
    // of them changes the address, which lies behind the header.
    auto ex = [](std::vector<std::uint8_t>& raw) {
        return reinterpret_cast<SCSI_PASS_THROUGH_DIRECT_EX*>(raw.data());
    };
    const Case cases[] = {
        { "wrong length field",
          [&](auto& r) {
              ex(r)->Length = 56;
          } },
        { "wrong version",
          [&](auto& r) {
              ex(r)->Version = 1;
          } },
        { "CDB past the input",
          [&](auto& r) {
              // A CDB at 56 with 200 bytes would end at 256, far beyond the 160-byte buffer.
              ex(r)->CdbLength = 200;
          } },
        { "address past the input",
          [&](auto& r) {
              // The 16-byte address would run from 150 to 166, 6 bytes past the end, although its
              // start is still inside.
              ex(r)->StorAddressOffset = 150;
          } },
        { "address of another type",
          [&](auto& r) {
              // Changes the low byte of the address type on a little-endian machine and leaves its
              // length and position valid, so only the type can cause the refusal.
              r[ex(r)->StorAddressOffset] = 2;
          } },
        { "sense past the output",
          [&](auto& r) {
              // 120 + 64 = 184 exceeds the 160 bytes of output.
              ex(r)->SenseInfoOffset = 120;
          } },
        { "unknown direction",
          [&](auto& r) {
              ex(r)->DataDirection = 4;
          } },
        { "data without buffer",
          [&](auto& r) {
              ex(r)->DataInBuffer = nullptr;
          } },
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> raw = ValidScsiEx(data, 10);
        c.spoil(raw);
        ScsiPassThroughRequest request;
        EXPECT_EQ(DecodeScsiPassThroughDirectEx(raw, raw.size(), request), Status::InvalidParameter) << c.name;
    }
}

// The three command bytes checked lie at offsets 0, 4 and 40 of the command, matching raw offsets
// 80, 84 and 120. The last payload byte must be 15, which proves both the start and the length of
// the copy.
TEST(IoctlCodecTest, ProtocolCommandCarriesCommandAndDataToTheDevice)
{
    std::vector<std::uint8_t> raw = ValidProtocolCommand(16, true);
    ProtocolCommandRequest request;
    ASSERT_EQ(DecodeStorageProtocolCommand(raw, raw.size(), request), Status::Ok);
    EXPECT_EQ(request.protocolType, std::uint32_t(ProtocolTypeNvme));
    EXPECT_EQ(request.command[0], 0x84);
    EXPECT_EQ(request.command[4], 1);
    EXPECT_EQ(request.command[40], 0x02);
    EXPECT_EQ(request.timeoutSeconds, 30u);
    EXPECT_EQ(request.commandSpecific, STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND);
    ASSERT_EQ(request.dataToDevice.size(), 16u);
    EXPECT_EQ(request.dataToDevice[15], 15);
}

TEST(IoctlCodecTest, ProtocolCommandReplyWritesStatusAndData)
{
    std::vector<std::uint8_t> raw = ValidProtocolCommand(8, false);
    ProtocolCommandRequest request;
    ASSERT_EQ(DecodeStorageProtocolCommand(raw, raw.size(), request), Status::Ok);
    ProtocolCommandReply reply;
    reply.returnStatus = STORAGE_PROTOCOL_STATUS_ERROR;
    reply.errorCode = 0x4004;
    reply.fixedReturnData = 7;
    // Ten bytes are supplied but the request made room for only eight. The encoder must cut the
    // data to fit, giving 144 + 8 = 152 bytes and a reported transfer length of 8.
    reply.dataFromDevice = { 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 };
    EXPECT_EQ(EncodeStorageProtocolCommandReply(raw, raw, request, reply), 152u);
    const auto* cmd = reinterpret_cast<const STORAGE_PROTOCOL_COMMAND*>(raw.data());
    EXPECT_EQ(cmd->ReturnStatus, STORAGE_PROTOCOL_STATUS_ERROR);
    EXPECT_EQ(cmd->ErrorCode, 0x4004u);
    EXPECT_EQ(cmd->FixedProtocolReturnData, 7u);
    EXPECT_EQ(cmd->DataFromDeviceTransferLength, 8u);
    EXPECT_EQ(raw[151], 9);
}

TEST(IoctlCodecTest, ProtocolCommandRejectsMalformedRequests)
{
    struct Case {
        const char* name;
        std::function<void(STORAGE_PROTOCOL_COMMAND&)> spoil;
    };
    const Case cases[] = {
        { "wrong version",
          [](auto& c) {
              c.Version = 2;
          } },
        { "wrong length",
          [](auto& c) {
              // 80 is the offset at which the command bytes start, not the structure size that
              // Length has to contain.
              c.Length = 80;
          } },
        { "wrong command length",
          [](auto& c) {
              c.CommandLength = 32;
          } },
        { "data inside the command",
          [](auto& c) {
              // The command occupies 80 to 143, so data at offset 100 would overlap it.
              c.DataToDeviceBufferOffset = 100;
          } },
        { "data past the input",
          [](auto& c) {
              // The buffer is 144 + 16 = 160 bytes long, so 4096 bytes from offset 144 cannot fit.
              c.DataToDeviceTransferLength = 4096;
          } },
        { "error info past the output",
          [](auto& c) {
              // Error information would end at 150 + 16 = 166, beyond the 160 bytes of output.
              c.ErrorInfoOffset = 150, c.ErrorInfoLength = 16;
          } },
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> raw = ValidProtocolCommand(16, true);
        c.spoil(*reinterpret_cast<STORAGE_PROTOCOL_COMMAND*>(raw.data()));
        ProtocolCommandRequest request;
        EXPECT_EQ(DecodeStorageProtocolCommand(raw, raw.size(), request), Status::InvalidParameter) << c.name;
    }
}

TEST(IoctlCodecTest, ProtocolSpecificQueryAnswersDataAfterTheDescriptor)
{
    // The reply needs 8 bytes of version and size, the 40-byte protocol structure and 4096 bytes
    // of data. The query sits in the same buffer, with its protocol structure also at offset 8.
    std::vector<std::uint8_t> raw(48 + 4096, 0);
    auto* query = reinterpret_cast<STORAGE_PROPERTY_QUERY*>(raw.data());
    query->PropertyId = StorageAdapterProtocolSpecificProperty;
    auto* specific = reinterpret_cast<STORAGE_PROTOCOL_SPECIFIC_DATA*>(raw.data() + 8);
    specific->ProtocolType = ProtocolTypeNvme;
    specific->DataType = NVMeDataTypeIdentify;
    specific->ProtocolDataRequestValue = 1;
    specific->ProtocolDataOffset = sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA);
    specific->ProtocolDataLength = 4096;
    PropertyQuery header;
    ASSERT_EQ(DecodePropertyQuery(raw, header), Status::Ok);
    EXPECT_EQ(header.propertyId, std::uint32_t(StorageAdapterProtocolSpecificProperty));
    ProtocolSpecificData data;
    ASSERT_EQ(DecodeProtocolSpecificQuery(raw, raw.size(), data), Status::Ok);
    EXPECT_EQ(data.requestValue, 1u);
    // Descriptor and data together need 48 + 4096 = 4144 bytes, so an output one byte shorter must
    // be refused at decoding, before a reply is built.
    EXPECT_EQ(DecodeProtocolSpecificQuery(raw, raw.size() - 1, data), Status::BufferTooSmall);

    const std::vector<std::uint8_t> identify(4096, 0xAB);
    std::size_t written = 0;
    // The reply overwrites the query in raw, so decoding has to come first.
    ASSERT_EQ(EncodeProtocolDataDescriptor(raw, data, identify, 0, written), Status::Ok);
    EXPECT_EQ(written, raw.size());
    const auto* descriptor = reinterpret_cast<const STORAGE_PROTOCOL_DATA_DESCRIPTOR*>(raw.data());
    EXPECT_EQ(descriptor->ProtocolSpecificData.ProtocolDataLength, 4096u);
    // ProtocolDataOffset counts from the protocol structure and not from the start of the buffer,
    // hence the added 8: the data begins at 8 + 40 = 48.
    EXPECT_EQ(raw[8 + descriptor->ProtocolSpecificData.ProtocolDataOffset], 0xAB);
    EXPECT_EQ(raw.back(), 0xAB);
}

TEST(IoctlCodecTest, DeviceDescriptorStringsAtTheirOffsetsAndAbsentOnesZero)
{
    DeviceDescriptor d;
    d.vendorId = "ATA     ";
    d.productId = "Model X";
    d.serialNumber = "SN1";
    d.busType = BusTypeSas;
    d.removableMedia = true;
    // Filled with 0xFF so that string terminators and the zero offset of an absent string have to
    // be written by the encoder; a buffer of zeros would hide their omission.
    std::vector<std::uint8_t> out(1000, 0xFF);
    std::size_t written = 0;
    ASSERT_EQ(EncodeDeviceDescriptor(out, d, written), Status::Ok);
    const auto* desc = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(out.data());
    EXPECT_EQ(desc->Size, written);
    EXPECT_EQ(desc->BusType, BusTypeSas);
    EXPECT_TRUE(desc->RemovableMedia);
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + desc->VendorIdOffset), "ATA     ");
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + desc->ProductIdOffset), "Model X");
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + desc->SerialNumberOffset), "SN1");
    // The revision was left unset in the descriptor, and a zero offset is how the reply says that
    // a string is absent.
    EXPECT_EQ(desc->ProductRevisionOffset, 0u);

    // A short buffer gets the header with the full size, so the caller can ask again.
    std::vector<std::uint8_t> small(8);
    ASSERT_EQ(EncodeDeviceDescriptor(small, d, written), Status::Ok);
    EXPECT_EQ(written, 8u);
    // Size reports the full length even though only 8 bytes were written. The header itself is the
    // minimum, so the 4-byte buffer below is an error.
    EXPECT_EQ(reinterpret_cast<const STORAGE_DESCRIPTOR_HEADER*>(small.data())->Size, desc->Size);
    std::vector<std::uint8_t> tiny(4);
    EXPECT_EQ(EncodeDeviceDescriptor(tiny, d, written), Status::BufferTooSmall);
}

// The encoders share one output buffer, so each reply is checked before the next one overwrites
// it. The buffer is viewed through the public structures, which ties the encoder's offsets to the
// declared layouts.
TEST(IoctlCodecTest, FixedDescriptorsUseTheirPublicOffsets)
{
    std::vector<std::uint8_t> out(256, 0);
    std::size_t written = 0;
    AdapterDescriptor adapter;
    adapter.maximumTransferLength = 128 * 1024;
    adapter.busType = BusTypeNvme;
    adapter.srbType = SRB_TYPE_STORAGE_REQUEST_BLOCK;
    ASSERT_EQ(EncodeAdapterDescriptor(out, adapter, written), Status::Ok);
    const auto* a = reinterpret_cast<const STORAGE_ADAPTER_DESCRIPTOR*>(out.data());
    EXPECT_EQ(written, 32u);
    EXPECT_EQ(a->MaximumTransferLength, 128u * 1024);
    EXPECT_EQ(a->BusType, BusTypeNvme);
    EXPECT_EQ(a->SrbType, SRB_TYPE_STORAGE_REQUEST_BLOCK);

    ASSERT_EQ(EncodeAccessAlignmentDescriptor(out, 512, 4096, 0, written), Status::Ok);
    const auto* al = reinterpret_cast<const STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR*>(out.data());
    EXPECT_EQ(al->BytesPerLogicalSector, 512u);
    EXPECT_EQ(al->BytesPerPhysicalSector, 4096u);

    // One billion bytes is not a multiple of 4096, so DiskSize must return the exact byte count
    // and not one rounded to whole sectors.
    ASSERT_EQ(EncodeDiskGeometryEx(out, { 1000ull * 1000 * 1000, 4096, false }, written), Status::Ok);
    const auto* g = reinterpret_cast<const DISK_GEOMETRY_EX*>(out.data());
    EXPECT_EQ(g->DiskSize.QuadPart, 1000ll * 1000 * 1000);
    EXPECT_EQ(g->Geometry.BytesPerSector, 4096u);
    EXPECT_EQ(g->Geometry.MediaType, FixedMedia);

    ASSERT_EQ(EncodeScsiAddress(out, 2, 0, 5, 1, written), Status::Ok);
    const auto* s = reinterpret_cast<const SCSI_ADDRESS*>(out.data());
    EXPECT_EQ(s->Length, 8u);
    EXPECT_EQ(s->PortNumber, 2);
    EXPECT_EQ(s->TargetId, 5);
    EXPECT_EQ(s->Lun, 1);

    ASSERT_EQ(EncodeStorageDeviceNumber(out, FILE_DEVICE_DISK, 3, 0, written), Status::Ok);
    const auto* n = reinterpret_cast<const STORAGE_DEVICE_NUMBER*>(out.data());
    EXPECT_EQ(n->DeviceType, FILE_DEVICE_DISK);
    EXPECT_EQ(n->DeviceNumber, 3u);

    // 24 bytes hold only the geometry part without the disk size. The next two are also short: an
    // address takes 8 bytes and a device number 12.
    EXPECT_EQ(EncodeDiskGeometryEx(std::span(out).first(24), {}, written), Status::BufferTooSmall);
    EXPECT_EQ(EncodeScsiAddress(std::span(out).first(7), 0, 0, 0, 0, written), Status::BufferTooSmall);
    EXPECT_EQ(EncodeStorageDeviceNumber(std::span(out).first(8), 0, 0, 0, written), Status::BufferTooSmall);
}

// The extents start at offset 8 and take 24 bytes each, so one fits in 32 bytes and two need 56.
// With room for one, the reply still gives the full count of 2, from which a caller can work out
// the size for a second call. With 16 bytes not even one extent fits, and the result is an error
// instead of a partial answer.
TEST(IoctlCodecTest, VolumeExtentsTellTheCountWhenTheyDoNotFit)
{
    const DiskExtent extents[] = { { 0, 1048576, 1 << 30 }, { 1, 1048576, 1 << 29 } };
    std::vector<std::uint8_t> out(32, 0);
    std::size_t written = 0;
    EXPECT_EQ(EncodeVolumeDiskExtents(out, extents, written), Status::MoreData);
    EXPECT_EQ(reinterpret_cast<const VOLUME_DISK_EXTENTS*>(out.data())->NumberOfDiskExtents, 2u);
    out.assign(56, 0);
    ASSERT_EQ(EncodeVolumeDiskExtents(out, extents, written), Status::Ok);
    const auto* v = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(out.data());
    EXPECT_EQ(written, 56u);
    EXPECT_EQ(v->Extents[1].DiskNumber, 1u);
    EXPECT_EQ(v->Extents[1].ExtentLength.QuadPart, 1 << 29);
    EXPECT_EQ(EncodeVolumeDiskExtents(std::span(out).first(16), extents, written), Status::BufferTooSmall);
}
