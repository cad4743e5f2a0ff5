#pragma once

// What a test host gives an LV2 plug-in for the URID map feature: the URIs the plug-in and the
// host share, numbered in the order they are first asked for.
#include "lv2/urid/urid.h"

#include <string>
#include <vector>

namespace lv2test
{
class UridMap
{
public:
    LV2_URID map(const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID>(i + 1);
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }
    const std::string& unmap(LV2_URID urid) const { return uris.at(urid - 1); }

    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle self, const char* uri)
                         { return static_cast<UridMap*>(self)->map(uri); }};

private:
    std::vector<std::string> uris;
};
} // namespace lv2test
