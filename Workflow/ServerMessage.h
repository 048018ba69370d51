#pragma once

#include "Workflow/ClonableItem.h"

#include <QString>

#include <cstdint>
#include <string>

namespace Workflows {

// Calls an HTTP service of the operator's choice with a request built from templates
// whose references are replaced at run time, and copies chosen values of the JSON reply
// into variables, entity infos or the drive's custom fields. Values reach the JSON body
// escaped and the headers without line breaks, so no value can add members or headers.
// Redirects are followed only within the request's scheme, host and port; the reply is
// bounded in size and the whole request by requestTimeout (when set) as well as by its
// transfer time-out.
class ServerMessage : public ClonableItem<ServerMessage> {
    Q_OBJECT
public:
    enum RequestMethod { Unsupported = 0, Get = 1, Post = 2, Put = 3, Patch = 4, Delete = 5 };

    // Reply bodies are read in pieces up to this size; a larger one is neither held nor
    // parsed.
    static constexpr qsizetype MaxReplyBytes = 4 * 1024 * 1024;

    ServerMessage(const rapidjson::Value& item, MainWorkflow* owner);
    explicit ServerMessage(MainWorkflow* owner);

    bool Run() override;

    static bool ValidateTemplate(const rapidjson::Value& object, bool isReply);
    static RequestMethod ParseRequestMethod(const QString& text);
    static QByteArray RequestMethodName(RequestMethod method);

private:
    void ApplyReply(const rapidjson::Value& response, const rapidjson::Value& replyTemplate);
    void StoreValue(const std::string& reference, const std::string& value);
    // The payload with every string's references replaced, written again as JSON.
    std::string SubstituteJson(const std::string& text);

    std::string payload;
    std::string replyTemplate;
    std::string extraHeaders;
    RequestMethod requestMethod = Unsupported;
    std::string requestType;
    std::string url;
    std::string returnStoreVariable;
    std::int32_t requestTimeout = 0;
};

} // namespace Workflows
