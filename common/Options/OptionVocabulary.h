#pragma once

#include "Device/Standards/ErasureStandard.h"
#include "common/Options/OptionKinds.h"

#include <boost/any.hpp>
#include <boost/program_options.hpp>

#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

// The options the eraser understands: the complete description the parser reads, the
// reduced one kept beside it, and the stored type that each declaration fixes.
class OptionVocabulary {
public:
    OptionVocabulary();

    // The stored type of a declared option; null for a name outside the vocabulary.
    const std::type_info* KindOf(const std::string& name) const;

    const boost::program_options::options_description& Complete() const { return complete_; }
    const boost::program_options::options_description& Reduced() const { return reduced_; }

    struct GroupNames {
        std::string caption;
        std::vector<std::string> names;
    };
    // The groups of the complete description, in its order, each with its names in order.
    const std::vector<GroupNames>& CompleteGroups() const { return completeGroups_; }
    const std::vector<GroupNames>& ReducedGroups() const { return reducedGroups_; }

private:
    boost::program_options::options_description complete_;
    boost::program_options::options_description reduced_;
    std::vector<GroupNames> completeGroups_;
    std::vector<GroupNames> reducedGroups_;
    std::map<std::string, const std::type_info*> kinds_;
};

// Built once, on first use, and shared by every option set.
std::shared_ptr<const OptionVocabulary> SharedOptionVocabulary();

// Value conversions of the program's own option types, found by the parser through
// argument-dependent lookup.
namespace Common {
void validate(boost::any& value, const std::vector<std::string>& tokens, ErasureStandard*, int);
}
namespace Common::DataStructs {
void validate(boost::any& value, const std::vector<std::string>& tokens, ExitOption*, int);
void validate(boost::any& value, const std::vector<std::string>& tokens, SambaSecurity*, int);
void validate(boost::any& value, const std::vector<std::string>& tokens, SelfTestType*, int);
} // namespace Common::DataStructs
