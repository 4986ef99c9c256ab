#pragma once

// The device libraries' binary interface: the types their entry points pass and the function type
// of every entry. Shared, without Qt, by the program and by the libraries that implement it (the
// simulated phone and the bridge to real phones), so both sides agree on every layout.

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {

// A device handle points at a library structure that begins with this head.
struct am_device {
    unsigned char reserved[16];
    uint32_t device_id;   // byte 16
    uint32_t product_id;  // byte 20
};
static_assert(offsetof(am_device, device_id) == 16 && offsetof(am_device, product_id) == 20);

struct am_device_notification;
struct am_service;
struct afc_connection;
struct afc_directory;
struct afc_dictionary;
// A string object: a small header, the length byte at offset 8 and the UTF-8 characters from
// offset 9, ended by a zero byte.
typedef const void* CFStringRef;

enum : uint32_t { ADNCI_MSG_CONNECTED = 1, ADNCI_MSG_DISCONNECTED = 2, ADNCI_MSG_UNSUBSCRIBED = 3 };

struct am_device_notification_callback_info {
    am_device* dev;
    uint32_t msg;
};
typedef void (*am_device_notification_callback)(am_device_notification_callback_info* info);

// Open modes of AFCFileRefOpen.
enum : uint32_t { AFC_MODE_READ = 2, AFC_MODE_WRITE = 3 };

typedef CFStringRef (*FunType_CFStringCreateWithCString)(const void* allocator, const char* text,
                                                         uint32_t encoding);
typedef const void* (*FunType_CFPropertyListCreateFromXMLData)(const void* allocator, const void* xmlData,
                                                               uint32_t options, const void** errorText);
typedef const void* (*FunType_CFPropertyListCreateXMLData)(const void* allocator, const void* propertyList);

typedef uint32_t (*FunType_AMDeviceNotificationSubscribe)(am_device_notification_callback callback,
                                                          uint32_t unused1, uint32_t unused2,
                                                          uint32_t unused3,
                                                          am_device_notification** notification);
typedef uint32_t (*FunType_AMDeviceNotificationUnsubscribe)(am_device_notification* notification);
typedef uint32_t (*FunType_AMDeviceConnect)(am_device* device);
typedef uint32_t (*FunType_AMDeviceDisconnect)(am_device* device);
typedef uint32_t (*FunType_AMDeviceIsPaired)(am_device* device);
typedef uint32_t (*FunType_AMDeviceValidatePairing)(am_device* device);
typedef uint32_t (*FunType_AMDeviceStartSession)(am_device* device);
typedef uint32_t (*FunType_AMDeviceStopSession)(am_device* device);
typedef uint32_t (*FunType_AMDeviceStartService)(am_device* device, CFStringRef serviceName,
                                                 am_service** service, void* unused);
typedef CFStringRef (*FunType_AMDeviceCopyValue)(am_device* device, CFStringRef domain, CFStringRef key);
typedef uint32_t (*FunType_AFCConnectionOpen)(am_service* service, uint32_t timeout,
                                              afc_connection** connection);
typedef uint32_t (*FunType_AFCConnectionClose)(afc_connection* connection);
typedef uint32_t (*FunType_AFCDirectoryOpen)(afc_connection* connection, const char* path,
                                             afc_directory** directory);
typedef uint32_t (*FunType_AFCDirectoryRead)(afc_connection* connection, afc_directory* directory,
                                             char** entry);
typedef uint32_t (*FunType_AFCDirectoryClose)(afc_connection* connection, afc_directory* directory);
typedef uint32_t (*FunType_AFCDirectoryCreate)(afc_connection* connection, const char* path);
typedef uint32_t (*FunType_AFCDeviceInfoOpen)(afc_connection* connection, afc_dictionary** dictionary);
typedef uint32_t (*FunType_AFCFileInfoOpen)(afc_connection* connection, const char* path,
                                            afc_dictionary** dictionary);
typedef uint32_t (*FunType_AFCKeyValueRead)(afc_dictionary* dictionary, char** key, char** value);
typedef uint32_t (*FunType_AFCKeyValueClose)(afc_dictionary* dictionary);
typedef uint32_t (*FunType_AFCRemovePath)(afc_connection* connection, const char* path);
typedef uint32_t (*FunType_AFCRenamePath)(afc_connection* connection, const char* oldPath,
                                          const char* newPath);
typedef uint32_t (*FunType_AFCFileRefOpen)(afc_connection* connection, const char* path, uint32_t mode,
                                           uint32_t unused, int64_t* reference);
typedef uint32_t (*FunType_AFCFileRefClose)(afc_connection* connection, int64_t reference);
typedef uint32_t (*FunType_AFCFileRefRead)(afc_connection* connection, int64_t reference, void* buffer,
                                           uint32_t* length);
typedef uint32_t (*FunType_AFCFileRefWrite)(afc_connection* connection, int64_t reference, const void* buffer,
                                            uint32_t length);
typedef uint32_t (*FunType_AFCFlushData)(afc_connection* connection, int64_t reference);
typedef uint32_t (*FunType_AFCFileRefSeek)(afc_connection* connection, int64_t reference, uint32_t position,
                                           uint32_t unused);
typedef uint32_t (*FunType_AFCFileRefTell)(afc_connection* connection, int64_t reference, uint64_t* position);
typedef uint32_t (*FunType_AFCFileRefSetFileSize)(afc_connection* connection, int64_t reference,
                                                  uint32_t size);
typedef uint32_t (*FunType_lpf_AMDeviceTransferApplication)();

}  // extern "C"

namespace device_abi {

constexpr std::size_t kStringLengthOffset = 8;
constexpr std::size_t kStringTextOffset = 9;
constexpr std::size_t kStringMaxLength = 255;
constexpr uint32_t kStringMagic = 0x52545354;  // "TSTR"

// The text of a string object, or null when the object is null or not one of ours.
inline const char* stringText(CFStringRef object) {
    if (!object)
        return nullptr;
    uint32_t magic = 0;
    std::memcpy(&magic, object, sizeof magic);
    if (magic != kStringMagic)
        return nullptr;
    return static_cast<const char*>(object) + kStringTextOffset;
}

}  // namespace device_abi

namespace device_abi {

// A new string object holding text (cut at kStringMaxLength bytes, never inside a UTF-8
// character). Libraries own the objects they hand out; callers never free them.
inline void* newString(const char* text) {
    std::size_t length = text ? std::strlen(text) : 0;
    if (length > kStringMaxLength) {
        length = kStringMaxLength;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    auto* object = static_cast<unsigned char*>(::operator new(kStringTextOffset + length + 1));
    std::memcpy(object, &kStringMagic, sizeof kStringMagic);
    const uint32_t size = static_cast<uint32_t>(length);
    std::memcpy(object + 4, &size, sizeof size);
    object[kStringLengthOffset] = static_cast<unsigned char>(length);
    if (length)
        std::memcpy(object + kStringTextOffset, text, length);
    object[kStringTextOffset + length] = 0;
    return object;
}

}  // namespace device_abi
