#pragma once

#include "Device/Actions/IActionVisitor.h"

#include <map>
#include <string>

class IBuffer;
class SectorMap;

// Writes an action tree as one line of compact text, for logs and tests: a group as
// "[a, b]", a fall-back as "Fallback(primary | fallback)", each action by its kind with
// its sector map and pattern. Maps read "all", "ends" (first and last physical block) or
// "sN:P%" (a sample, numbered by first appearance, so shared samples show); patterns
// read as their hex bytes, "learn" (taken from the drive), "rndN" or "bsiN" (numbered
// by first appearance, so a pass and its verification show the same buffer).
class ActionDescriber : public IActionVisitor {
public:
    // The whole tree. Numbering restarts with each describer.
    std::string Describe(const IAction& root);

    // Describes one action that is neither a group nor a fall-back.
    Common::DataStructs::ActionState Visit(const IAction& action) override;

private:
    std::string DescribeMap(const SectorMap* map);
    std::string DescribePattern(const IBuffer* buffer);

    std::string m_leaf;
    std::map<const void*, int> m_samples;
    std::map<const void*, int> m_randoms;
    int m_randomCount = 0;
    int m_bsiCount = 0;
};
