/*
 * Turns a list of step words and the program options into the JSON text of a workflow, streamed
 * straight through a rapidjson writer with no document tree in between. The start item has id 0,
 * the steps take ids 1 to n in list order and the closing item takes n + 1, so a step's success
 * link is its own id plus one and its failure link is the closing item. The helpers write into
 * whichever object is open, so the caller has to open and close it around them.
 */
#include "Workflow/GeneratedWorkflow.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Workflows::GeneratedWorkflow {

namespace {

namespace Names = Common::OptionNames;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The length goes along with the pointer, so a value holding a zero byte is written whole.
void String(Writer& writer, const char* key, const std::string& value)
{
    writer.Key(key);
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void Int(Writer& writer, const char* key, int value)
{
    writer.Key(key);
    writer.Int(value);
}

void Bool(Writer& writer, const char* key, bool value)
{
    writer.Key(key);
    writer.Bool(value);
}

// With two steps, step 1 links to 2 on success and 3 on failure, step 2 links to 3 both ways, and
// Finalize is item 3. A link of -1 names an id that no item written here has, so the path ends
// there.
void Links(Writer& writer, int itemAtOk, int itemAtFail, int itemId, const char* type)
{
    Int(writer, "itemAtOk", itemAtOk);
    Int(writer, "itemAtFail", itemAtFail);
    Int(writer, "item_id", itemId);
    String(writer, "itemType", type);
}

// Hardware tests in the order the diagnose step runs them, each with its switch.
void HardwareTests(Writer& writer, const Options& options)
{
    writer.Key("hardwareTests");
    writer.StartArray();
    // A test that is switched off leaves no entry, so the array may end up empty but its key is
    // still written.
    auto simple = [&](const char* option, const char* name) {
        if (!options.GetBool(option))
            return;
        writer.StartObject();
        String(writer, "name", name);
        writer.EndObject();
    };
    simple(Names::TestUsbPorts, "usb_ports");
    simple(Names::TestDisplay, "display");
    simple(Names::TestMouse, "pointing_devices");
    if (options.GetBool(Names::TestKeyboard)) {
        writer.StartObject();
        String(writer, "name", "keyboard");
        // Unset details leave their key out altogether, so the reader can tell "not given" from an
        // empty value.
        if (options.IsSet(Names::TestKeyboardFormFactor))
            String(writer, "formfactor", options.GetString(Names::TestKeyboardFormFactor));
        if (options.IsSet(Names::TestKeyboardLanguage))
            String(writer, "language", options.GetString(Names::TestKeyboardLanguage));
        writer.EndObject();
    }
    simple(Names::TestWebcam, "webcam");
    if (options.GetBool(Names::TestBattery)) {
        writer.StartObject();
        String(writer, "name", "battery_discharge");
        if (options.IsSet(Names::TestBatteryAllowablePercentDischarged))
            Int(writer, "threshold", options.GetInt(Names::TestBatteryAllowablePercentDischarged));
        // The duration is multiplied by 60 on its way out, so an option of 5 is written as 300;
        // the threshold above passes unchanged.
        if (options.IsSet(Names::TestBatteryDischargeDuration))
            Int(writer, "duration", options.GetInt(Names::TestBatteryDischargeDuration) * 60);
        writer.EndObject();
    }
    simple(Names::TestSpeakers, "speaker");
    simple(Names::TestMicrophone, "microphone");
    simple(Names::TestWireless, "wifi");
    if (options.GetBool(Names::TestEthernet)) {
        writer.StartObject();
        String(writer, "name", "network");
        if (options.IsSet(Names::TestEthernetTarget))
            String(writer, "targets", options.GetString(Names::TestEthernetTarget));
        writer.EndObject();
    }
    writer.EndArray();
}

} // namespace

std::string Write(const std::vector<std::string>& steps, const Options& options)
{
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    // With no steps this is 1, which is also the fixed success link of the start item, so an empty
    // list still gives a connected workflow: item 0 leads straight to Finalize.
    const int finalizeId = static_cast<int>(steps.size()) + 1;

    writer.StartObject();
    String(writer, "startItem", "Booted");
    String(writer, "name", "Generated Workflow");
    String(writer, "version", "7.11.0");
    Bool(writer, "reportToXml", false);
    writer.Key("objects");
    writer.StartArray();

    writer.StartObject();
    Links(writer, 1, -1, 0, "Booted");
    writer.EndObject();

    // The loop variable doubles as the item id, hence the shift by one when indexing: item 1 is
    // steps[0].
    for (int i = 1; i < finalizeId; ++i) {
        const std::string& step = steps[static_cast<std::size_t>(i - 1)];
        writer.StartObject();
        if (step == "inventory") {
            Links(writer, i + 1, finalizeId, i, "Inventory");
        } else if (step == "erasure") {
            Links(writer, i + 1, finalizeId, i, "Erase");
            Bool(writer, "interruptOnUnsupportedStandard", false);
            String(writer, "erasureStandard",
                   options.GetErasureStandard(Names::ErasureStandard).GetKey().toStdString());
        } else if (step == "diagnostics") {
            Links(writer, i + 1, finalizeId, i, "Diagnose");
            HardwareTests(writer, options);
        } else if (step == "reimage") {
            Links(writer, i + 1, finalizeId, i, "Reimage");
            const std::string image = options.GetString(Names::TovImageName);
            // The item reads a name only as a manual entry: the name itself in imageName
            // is no way of choosing and would not parse.
            if (image.empty()) {
                String(writer, "imageName", "prompt");
            } else {
                String(writer, "imageName", "manual entry");
                String(writer, "manualImageName", image);
            }
            Bool(writer, "installDigitalProductKey", options.GetBool(Names::TovInstallDpk));
            Bool(writer, "useCitizenshipLicense", options.GetBool(Names::TovUseCitizenshipLicense));
        } else {
            // An unknown word still uses up its id; leaving the item out would make the previous
            // step's success link point at nothing.
            Links(writer, i + 1, finalizeId, i, "Unsupported");
        }
        writer.EndObject();
    }

    writer.StartObject();
    Links(writer, -1, -1, finalizeId, "Finalize");
    Bool(writer, "showFail", false);
    Bool(writer, "systemShutdown", false);
    Bool(writer, "systemRestart", false);
    writer.EndObject();

    writer.EndArray();
    writer.EndObject();
    // Copied out by length, because the buffer ends with this function.
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace Workflows::GeneratedWorkflow
