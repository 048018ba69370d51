#include "Device/Scsi/Cdb.h"

#include "Device/Bytes.h"

namespace Scsi {

namespace {

} // namespace

Cdb MakeInquiry(std::uint8_t pageCode, bool evpd, std::uint16_t allocationLength)
{
    Cdb cdb = StartCdb(Op::Inquiry, 6);
    cdb.bytes[1] = evpd ? 0x01 : 0x00;
    cdb.bytes[2] = pageCode;
    Bytes::PutBe(cdb.bytes, 3, 2, allocationLength);
    return cdb;
}

Cdb MakeReadCapacity10()
{
    return StartCdb(Op::ReadCapacity10, 10);
}

Cdb MakeReadCapacity16()
{
    Cdb cdb = StartCdb(Op::ServiceActionIn16, 16);
    cdb.bytes[1] = static_cast<std::uint8_t>(ServiceAction::ReadCapacity16);
    Bytes::PutBe(cdb.bytes, 10, 4, ReadCapacity16Length);
    return cdb;
}

Cdb MakeReportAllOperationCodes()
{
    Cdb cdb = StartCdb(Op::MaintenanceIn, 12);
    cdb.bytes[1] = static_cast<std::uint8_t>(ServiceAction::ReportSupportedOperationCodes);
    Bytes::PutBe(cdb.bytes, 6, 4, ReportAllOpCodesLength);
    return cdb;
}

Cdb MakeReportOneOperationCode(std::uint8_t opCode, std::uint16_t serviceAction)
{
    Cdb cdb = StartCdb(Op::MaintenanceIn, 12);
    cdb.bytes[1] = static_cast<std::uint8_t>(ServiceAction::ReportSupportedOperationCodes);
    cdb.bytes[2] = serviceAction == 0 ? 0x01 : 0x02;
    cdb.bytes[3] = opCode;
    Bytes::PutBe(cdb.bytes, 4, 2, serviceAction);
    Bytes::PutBe(cdb.bytes, 6, 4, ReportOneOpCodeLength);
    return cdb;
}

Cdb MakeModeSense6(std::uint8_t pageCode, std::uint8_t subpageCode, bool dbd, std::uint8_t allocationLength)
{
    Cdb cdb = StartCdb(Op::ModeSense6, 6);
    cdb.bytes[1] = dbd ? 0x08 : 0x00;
    cdb.bytes[2] = pageCode & 0x3F;
    cdb.bytes[3] = subpageCode;
    cdb.bytes[4] = allocationLength;
    return cdb;
}

Cdb MakeModeSense10(std::uint8_t pageCode, std::uint8_t subpageCode, bool dbd, bool llbaa,
                    std::uint16_t allocationLength)
{
    Cdb cdb = StartCdb(Op::ModeSense10, 10);
    cdb.bytes[1] = static_cast<std::uint8_t>((llbaa ? 0x10 : 0x00) | (dbd ? 0x08 : 0x00));
    cdb.bytes[2] = pageCode & 0x3F;
    cdb.bytes[3] = subpageCode;
    Bytes::PutBe(cdb.bytes, 7, 2, allocationLength);
    return cdb;
}

Cdb MakeReadWrite(std::uint8_t opCode, std::uint64_t lba, std::uint32_t blocks)
{
    switch (opCode) {
    case Op::Read6:
    case Op::Write6: {
        Cdb cdb = StartCdb(opCode, 6);
        cdb.bytes[1] = static_cast<std::uint8_t>((lba >> 16) & 0x1F);
        Bytes::PutBe(cdb.bytes, 2, 2, lba & 0xFFFF);
        cdb.bytes[4] = static_cast<std::uint8_t>(blocks);
        return cdb;
    }
    case Op::Read10:
    case Op::Write10: {
        Cdb cdb = StartCdb(opCode, 10);
        Bytes::PutBe(cdb.bytes, 2, 4, lba);
        Bytes::PutBe(cdb.bytes, 7, 2, blocks);
        return cdb;
    }
    case Op::Read12:
    case Op::Write12: {
        Cdb cdb = StartCdb(opCode, 12);
        Bytes::PutBe(cdb.bytes, 2, 4, lba);
        Bytes::PutBe(cdb.bytes, 6, 4, blocks);
        return cdb;
    }
    case Op::Read16:
    case Op::Write16: {
        Cdb cdb = StartCdb(opCode, 16);
        Bytes::PutBe(cdb.bytes, 2, 8, lba);
        Bytes::PutBe(cdb.bytes, 10, 4, blocks);
        return cdb;
    }
    default:
        return {};
    }
}

Cdb MakeWriteSame10(std::uint32_t lba, std::uint16_t blocks, bool unmap)
{
    Cdb cdb = StartCdb(Op::WriteSame10, 10);
    cdb.bytes[1] = unmap ? 0x08 : 0x00;
    Bytes::PutBe(cdb.bytes, 2, 4, lba);
    Bytes::PutBe(cdb.bytes, 7, 2, blocks);
    return cdb;
}

Cdb MakeWriteSame16(std::uint64_t lba, std::uint32_t blocks, bool unmap)
{
    Cdb cdb = StartCdb(Op::WriteSame16, 16);
    cdb.bytes[1] = unmap ? 0x08 : 0x00;
    Bytes::PutBe(cdb.bytes, 2, 8, lba);
    Bytes::PutBe(cdb.bytes, 10, 4, blocks);
    return cdb;
}

} // namespace Scsi
