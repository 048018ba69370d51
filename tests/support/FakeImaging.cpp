#include "FakeImaging.h"

#include <utility>

void FakeImaging::Script(int code, std::list<tov::imaging::ImageInfo> found)
{
    std::lock_guard<std::mutex> guard(lock);
    result = code;
    images = std::move(found);
}

std::vector<FakeImaging::Request> FakeImaging::Requests() const
{
    std::lock_guard<std::mutex> guard(lock);
    return requests;
}

std::function<int(const std::string&, const std::string&, const std::string&, std::list<tov::imaging::ImageInfo>&)>
FakeImaging::Lister()
{
    return [this](const std::string& path, const std::string& user, const std::string& password,
                  std::list<tov::imaging::ImageInfo>& out) {
        std::lock_guard<std::mutex> guard(lock);
        requests.push_back({ path, user, password });
        if (result == 0) {
            out.insert(out.end(), images.begin(), images.end());
        }
        return result;
    };
}
