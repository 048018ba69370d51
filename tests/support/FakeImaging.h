#pragma once

#include "reimaging/Imaging.h"

#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

// The imaging library's image listing, scripted: a result code and the images it finds.
// Records each source it was asked about; callable from any thread.
class FakeImaging {
public:
    struct Request {
        std::string path;
        std::string user;
        std::string password;
    };

    // 0 lists the images; tov::imaging::ResultCode::NetworkError is a share that cannot be mounted.
    void Script(int result, std::list<tov::imaging::ImageInfo> images = {});
    std::vector<Request> Requests() const;

    // For ControllerServices::listImages.
    std::function<int(const std::string&, const std::string&, const std::string&, std::list<tov::imaging::ImageInfo>&)>
    Lister();

private:
    mutable std::mutex lock;
    int result = 0;
    std::list<tov::imaging::ImageInfo> images;
    std::vector<Request> requests;
};
