// The least a verification of every byte can do, as a yardstick for bench/erase_throughput.sh:
// per device, as many threads as a pass has transfer lanes, each reading the next 512 KiB
// of the device (direct, synchronously) into a block of its own and, unless told not to,
// writing a marker into every 512-byte sector first and reading every byte once after. It
// checks nothing and keeps no order, so it runs at the speed of the reads and the bytes'
// way to the processor alone.
//
//   bench_PlainRead read|touch|mark <block device>...
//   (read: the reads alone; touch: every byte read once after each read; mark: a marker
//   in every sector before each read as well, as a verification does)
//
// Prints the aggregate rate over all the devices at once.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t BlockBytes = 512 * 1024;
constexpr std::size_t SectorBytes = 512;
// As many as a pass's transfer lanes.
constexpr int ThreadsPerDevice = 7;

enum class Mode { Read, Touch, Mark };

// Every byte read once, in words, so the compiler cannot leave the loads out.
std::uint64_t ReadEvery(const std::uint8_t* data, std::size_t length)
{
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < length; i += sizeof any) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        any |= word;
    }
    return any;
}

struct Device {
    int fd = -1;
    std::uint64_t blocks = 0;
    std::atomic<std::uint64_t> next { 0 };
};

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode != "read" && mode != "touch" && mode != "mark") {
        std::fprintf(stderr, "usage: %s read|touch|mark <block device>...\n", argv[0]);
        return 2;
    }
    const Mode how = mode == "read" ? Mode::Read : mode == "touch" ? Mode::Touch : Mode::Mark;
    std::vector<Device> devices(static_cast<std::size_t>(argc - 2));
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const char* path = argv[i + 2];
        devices[i].fd = ::open(path, O_RDONLY | O_DIRECT);
        std::uint64_t bytes = 0;
        if (devices[i].fd < 0 || ::ioctl(devices[i].fd, BLKGETSIZE64, &bytes) != 0) {
            std::perror(path);
            return 1;
        }
        devices[i].blocks = bytes / BlockBytes;
        total += devices[i].blocks * BlockBytes;
    }
    std::atomic<bool> failed { false };
    std::atomic<std::uint64_t> sink { 0 };
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (Device& device : devices) {
        for (int t = 0; t < ThreadsPerDevice; ++t) {
            threads.emplace_back([&device, how, &failed, &sink] {
                void* memory = std::aligned_alloc(4096, BlockBytes);
                auto* block = static_cast<std::uint8_t*>(memory);
                std::uint64_t any = 0;
                for (std::uint64_t at = device.next++; at < device.blocks && block != nullptr; at = device.next++) {
                    if (how == Mode::Mark) {
                        const std::uint32_t marker = 0x5A5A0600u;
                        for (std::size_t sector = 0; sector < BlockBytes; sector += SectorBytes)
                            std::memcpy(block + sector, &marker, sizeof marker);
                    }
                    if (::pread(device.fd, block, BlockBytes, static_cast<off_t>(at * BlockBytes))
                        != static_cast<ssize_t>(BlockBytes)) {
                        failed = true;
                        break;
                    }
                    if (how != Mode::Read)
                        any |= ReadEvery(block, BlockBytes);
                }
                failed = failed || block == nullptr;
                sink |= any;
                std::free(memory);
            });
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const Device& device : devices)
        ::close(device.fd);
    if (failed) {
        std::fprintf(stderr, "a read failed\n");
        return 1;
    }
    std::printf("mode=%s drives=%zu bytes=%llu seconds=%.3f rate_mbps=%.1f any=%llu\n", mode.c_str(), devices.size(),
                static_cast<unsigned long long>(total), seconds, static_cast<double>(total) / seconds / 1e6,
                static_cast<unsigned long long>(sink.load() & 1));
    return 0;
}
