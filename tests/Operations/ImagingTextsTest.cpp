#include "Operations/ImagingTexts.h"

#include <gtest/gtest.h>

#include <utility>

TEST(ImagingTexts, EveryResultCode)
{
    const std::pair<int, const char*> rows[] = {
        { 0, "Success" },
        { 1000, "System error" },
        { 1001, "Insufficient privileges" },
        { 1002, "Out of memory" },
        { 1003, "Operation cancelled" },
        { 1004, "Operation timed out" },
        { 2000, "Invalid parameter" },
        { 2001, "Null pointer" },
        { 2002, "Partition not found" },
        { 2003, "Image not found" },
        { 2004, "Unsupported format" },
        { 2005, "Invalid path" },
        { 2006, "Already initialized" },
        { 2007, "Not initialized" },
        { 3000, "Corrupted image" },
        { 3001, "Unsupported version" },
        { 3002, "Compression error" },
        { 3003, "Decompression error" },
        { 3004, "Image format mismatch" },
        { 3005, "Invalid image header" },
        { 3006, "Missing image index" },
        { 4000, "Read error" },
        { 4001, "Write error" },
        { 4002, "Insufficient space" },
        { 4003, "Access denied" },
        { 4004, "File not found" },
        { 4005, "Path not found" },
        { 4006, "Unknown error (4006)" },
        { 4007, "Device busy" },
        { 4008, "Network error" },
        { 5000, "Integrity check failed" },
        { 5001, "Size validation failed" },
        { 5002, "Format validation failed" },
        { 5003, "Checksum mismatch" },
        { 5004, "Partition size mismatch" },
        { 5005, "File system error" },
        { 6000, "Windows API error" },
        { 6001, "WIM API error" },
        { 7000, "Invalid configuration" },
        { 7001, "Unsupported compression type" },
        { 7002, "Invalid buffer size" },
        { 7003, "Invalid exclusion pattern" },
        { 7004, "Conflicting options" },
        { 8000, "Disk not found" },
        { 8001, "Disk in use" },
        { 8002, "Disk is read-only" },
        { 8003, "Partitioning failed" },
        { 8004, "Format failed" },
        { -1, "Unknown error (-1)" },
        { 8005, "Unknown error (8005)" },
        { 1, "Unknown error (1)" },
    };
    for (const auto& [code, text] : rows) {
        EXPECT_EQ(ImagingErrorToString(code), text) << code;
    }
}

TEST(ImagingTexts, Stages)
{
    struct Row {
        int stage;
        int step;
        int state;
    };
    const Row rows[] = {
        { 0, 1, 46 }, { 1, 2, 48 }, { 2, 3, 47 }, { 3, 4, 49 }, { 4, 5, 51 },  { 5, 7, 50 },
        { 6, 6, 54 }, { 7, 8, 52 }, { 8, 9, 13 }, { 9, 1, 46 }, { -1, 1, 46 },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ImagingStageToStep(row.stage), row.step) << row.stage;
        EXPECT_EQ(ImagingStageToProgressState(row.stage), row.state) << row.stage;
    }
}
