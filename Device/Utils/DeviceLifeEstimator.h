#pragma once

#include "datastructs/Smart.h"
#include "datastructs/StorageDevice.h"

#include <string>
#include <vector>

// Turns a drive's SMART data into an expected remaining life in days, with a text that
// says which attributes shortened it. Keeps no state: every call reads and writes only the
// record it is given.
class DeviceLifeEstimator {
public:
    // One "Name (NN%)" text per attribute that cost more than its threshold.
    using Contributions = std::vector<std::string>;

    // The life, in hours, that a drive without findings is given.
    static constexpr double StartingLifeHours = 43800.0;

    // Estimates from the data gathered before (preWipe) or after the erasure and writes
    // EstimatedLifeRemaining and its reason; -1 for a command set without a procedure.
    static void Estimate(Common::DataStructs::StorageDevice& device, bool preWipe);
    // The entry the SMART gathering calls after each successful gathering.
    static void UpdateEstimate(Common::DataStructs::StorageDevice& device, bool preWipe) { Estimate(device, preWipe); }

    static void EstimateAta(Common::DataStructs::StorageDevice& device, bool preWipe);
    static void EstimateScsi(Common::DataStructs::StorageDevice& device, bool preWipe);
    static void EstimateNvme(Common::DataStructs::StorageDevice& device, bool preWipe);

    // Each rule returns the new life; a missing or non-positive attribute changes nothing.
    static double ApplyPowerOnHours(const Common::DataStructs::Smart& smart, Contributions& contributions,
                                    const std::string& key, bool ssd, int percentUsed, double life);
    static double ApplyPowerCycles(const Common::DataStructs::Smart& smart, Contributions& contributions,
                                   const std::string& key, bool ssd, double life);
    // secondKey is read when key has no value.
    static double ApplyReallocated(const Common::DataStructs::Smart& smart, Contributions& contributions,
                                   const std::string& key, const std::string& secondKey, double life);
    static double ApplyPendingReallocated(const Common::DataStructs::Smart& smart, Contributions& contributions,
                                          const std::string& key, double life);
    static double ApplyStartStopCycles(const Common::DataStructs::Smart& smart, Contributions& contributions,
                                       const std::string& key, double life);
    static double ApplyTemperature(const Common::DataStructs::Smart& smart, Contributions& contributions,
                                   const std::string& key, double life);

    // The share lost between before and after (0.99 when after is below 1 hour).
    static void AddReduction(Contributions& contributions, double after, double before, const char* name,
                             double threshold);
    static void AddContribution(Contributions& contributions, double share, const char* name, double threshold);

    // noData: the data set was empty; the record keeps an earlier estimate then.
    static void ComposeResult(Common::DataStructs::StorageDevice& device, const Contributions& contributions,
                              double lifeHours, bool noData);

    // The temperature in degrees from a raw value such as "38 (Min/Max 20/45)"; 0 when unreadable.
    static int ParseTemperature(const std::string& value);
};
