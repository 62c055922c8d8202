// A bare LV2 host of our own for the built bundle: no framework in the process, only the C interface a
// host sees (the library, its descriptor, the URID map and the options it is given).
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <map>
#include <string>

namespace bare_lv2
{
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*>(handle)->ids;
        return ids.emplace(uri, LV2_URID(ids.size() + 1)).first->second;
    }
    LV2_URID operator()(const char* uri) { return map(this, uri); }
};

// The bundle's library, opened for as long as this lives, and the plug-in's descriptor in it.
class Library
{
public:
    Library(const char* bundlePath, const char* uri)
        : handle(dlopen((std::string(bundlePath) + "/libVarnockV3.so").c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
        {
            error = dlerror();
            return;
        }
        auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle, "lv2_descriptor"));
        if (entry == nullptr)
        {
            error = "no lv2_descriptor";
            return;
        }
        for (uint32_t i = 0; (descriptor = entry(i)) != nullptr; ++i)
            if (std::string(descriptor->URI) == uri)
                return;
        error = std::string("no ") + uri + " in the bundle";
    }
    ~Library()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const LV2_Descriptor* descriptor = nullptr;
    std::string error;

private:
    void* handle;
};
} // namespace bare_lv2
