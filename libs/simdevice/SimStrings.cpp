// The simulated string and property-list library: string objects in the layout the device
// library reads, the same text always giving the same object.

#include "device_abi/DeviceAbi.h"

#include <map>
#include <mutex>
#include <string>

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

SIM_EXPORT CFStringRef CFStringCreateWithCString(const void*, const char* text, uint32_t) {
    static std::mutex mutex;
    // The same text always gives the same object, for as long as the library is loaded: the table
    // is never destroyed, so no string is orphaned at exit while another thread may still ask.
    static auto& table = *new std::map<std::string, void*>;
    if (!text)
        return nullptr;
    std::lock_guard lock(mutex);
    auto it = table.find(text);
    if (it == table.end())
        it = table.emplace(text, device_abi::newString(text)).first;
    return it->second;
}

SIM_EXPORT const void* CFPropertyListCreateFromXMLData(const void*, const void*, uint32_t, const void**) {
    return nullptr;
}

SIM_EXPORT const void* CFPropertyListCreateXMLData(const void*, const void*) {
    return nullptr;
}
