// The device library for real phones: every entry over libimobiledevice's lockdown and AFC
// clients, with the result codes the program relies on (0 = done).

#include "BridgeState.h"

#include <plist/plist.h>
#include <usbmuxd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Every entry is exported with C linkage and default visibility, so the program finds it by its
// plain name.
#define BRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace bridge;

namespace {

constexpr uint32_t kFailure = 1;
// Returned when lockdown calls a service name invalid, so a missing service is told apart from
// other failures.
constexpr uint32_t kServiceNotFound = 0xE8000022;
constexpr const char* kLabel = "talvik";

Device* deviceOf(am_device* device) {
    return reinterpret_cast<Device*>(device);
}
Connection* connectionOf(afc_connection* connection) {
    return reinterpret_cast<Connection*>(connection);
}

// Lockdown errors are negative, and their magnitude is ORed into the 0xE8000000 range: -3 gives
// 0xE8000003.
uint32_t lockdownCode(lockdownd_error_t error) {
    return error == LOCKDOWN_E_SUCCESS ? 0 : 0xE8000000u | static_cast<uint32_t>(-error);
}

// A list of texts owned by libimobiledevice (directory entries, or key/value pairs), read one by
// one.
struct TextList {
    // A NULL-terminated array filled by libimobiledevice and freed by the destructor.
    char** items = nullptr;
    // Index of the next text to hand out; the key/value reader advances it by two.
    std::size_t next = 0;
    ~TextList() {
        if (items)
            afc_dictionary_free(items);
    }
};

// Gives one string object per distinct text. Asking twice for the same text returns the same
// pointer, and the strings made are bounded by the distinct texts seen.
CFStringRef intern(const std::string& text) {
    static std::mutex mutex;
    // Interned strings live as long as the library: the table is never destroyed, so no string
    // is orphaned at exit while another thread may still ask for one.
    static auto& table = *new std::map<std::string, void*>;
    // Lookup and insertion share one lock, so two callers cannot both create a string for the same
    // text.
    std::lock_guard lock(mutex);
    auto it = table.find(text);
    if (it == table.end())
        it = table.emplace(text, device_abi::newString(text.c_str())).first;
    return it->second;
}

// Runs an AFC call on a live connection; a cut or missing connection gives "not connected".
template <typename Call>
uint32_t withAfc(afc_connection* connection, Call&& call) {
    Connection* c = connectionOf(connection);
    // A null handle gives invalid-argument before any lock is taken.
    if (!c)
        return AFC_E_INVALID_ARG;
    // The connection's lock is held across the whole AFC call. A cut from close, disconnect or
    // departure therefore waits until the call ends and cannot free the client mid-call.
    std::lock_guard lock(c->mutex);
    if (!c->afc)
        return AFC_E_SERVICE_NOT_CONNECTED;
    return static_cast<uint32_t>(call(c->afc));
}

// Cuts the file connections first, while the clients they were opened over still exist. It then
// frees the lockdown and device clients and clears the session flag; the caller holds the device
// lock.
void freeClients(Device& device) {
    Tracker::cut(device);
    if (device.lockdown) {
        lockdownd_client_free(device.lockdown);
        device.lockdown = nullptr;
    }
    if (device.device) {
        idevice_free(device.device);
        device.device = nullptr;
    }
    device.session = false;
}

}  // namespace

// Only the callback and the output pointer are used; the other arguments are ignored.
BRIDGE_EXPORT uint32_t AMDeviceNotificationSubscribe(am_device_notification_callback callback, uint32_t,
                                                     uint32_t, uint32_t,
                                                     am_device_notification** notification) {
    return Tracker::instance().subscribe(callback, notification);
}

BRIDGE_EXPORT uint32_t AMDeviceNotificationUnsubscribe(am_device_notification* notification) {
    return Tracker::instance().unsubscribe(notification);
}

// Clients are made only when missing, so a second connect on a connected handle reuses them and
// returns 0.
BRIDGE_EXPORT uint32_t AMDeviceConnect(am_device* handle) {
    Device* d = deviceOf(handle);
    std::lock_guard lock(d->mutex);
    // A handle whose phone left, or was superseded by a newer arrival of the same phone, cannot
    // connect.
    if (d->gone)
        return kFailure;
    if (!d->device && idevice_new(&d->device, d->udid.c_str()) != IDEVICE_E_SUCCESS)
        return kFailure;
    if (!d->lockdown && lockdownd_client_new(d->device, &d->lockdown, kLabel) != LOCKDOWN_E_SUCCESS) {
        // If the lockdown client fails, the device client made just before is dropped too, leaving
        // the handle fully disconnected.
        freeClients(*d);
        return kFailure;
    }
    return 0;
}

BRIDGE_EXPORT uint32_t AMDeviceDisconnect(am_device* handle) {
    Device* d = deviceOf(handle);
    std::lock_guard lock(d->mutex);
    freeClients(*d);
    return 0;
}

// Answers 1 for paired and 0 otherwise rather than a result code. Without a lockdown client it
// reports unpaired.
BRIDGE_EXPORT uint32_t AMDeviceIsPaired(am_device* handle) {
    Device* d = deviceOf(handle);
    std::lock_guard lock(d->mutex);
    if (!d->lockdown)
        return 0;
    char* record = nullptr;
    uint32_t size = 0;
    // A pair record held by usbmuxd counts as paired; the record is only checked for presence,
    // then freed.
    if (usbmuxd_read_pair_record(d->udid.c_str(), &record, &size) == 0 && record) {
        std::free(record);
        return 1;
    }
    // Not paired yet: ask the phone, which shows "Trust" (and refuses while it is locked).
    return lockdownd_pair(d->lockdown, nullptr) == LOCKDOWN_E_SUCCESS ? 1 : 0;
}

BRIDGE_EXPORT uint32_t AMDeviceValidatePairing(am_device* handle) {
    Device* d = deviceOf(handle);
    std::lock_guard lock(d->mutex);
    if (!d->lockdown)
        return kFailure;
    return lockdownCode(lockdownd_validate_pair(d->lockdown, nullptr));
}

BRIDGE_EXPORT uint32_t AMDeviceStartSession(am_device* handle) {
    Device* d = deviceOf(handle);
    std::lock_guard lock(d->mutex);
    // Needs a device client from an earlier connect, on a phone that has not left.
    if (!d->device || d->gone)
        return kFailure;
    // The handshake (type query, pair validation, session with TLS) on a fresh lockdown client.
    if (d->lockdown)
        lockdownd_client_free(d->lockdown);
    d->lockdown = nullptr;
    // On failure the handle has no lockdown client. Entries needing one fail until the next
    // connect, which makes a plain client again.
    if (lockdownd_client_new_with_handshake(d->device, &d->lockdown, kLabel) != LOCKDOWN_E_SUCCESS) {
        d->lockdown = nullptr;
        return kFailure;
    }
    // Only a started session lets services start and values be read.
    d->session = true;
    return 0;
}

BRIDGE_EXPORT uint32_t AMDeviceStopSession(am_device* handle) {
    Device* d = deviceOf(handle);
    std::lock_guard lock(d->mutex);
    // Goodbye is sent only on a session client, and the client is kept for a later session start.
    if (d->lockdown && d->session)
        lockdownd_goodbye(d->lockdown);
    d->session = false;
    return 0;
}

BRIDGE_EXPORT uint32_t AMDeviceStartService(am_device* handle, CFStringRef serviceName, am_service** service,
                                            void*) {
    Device* d = deviceOf(handle);
    std::lock_guard lock(d->mutex);
    const char* name = device_abi::stringText(serviceName);
    // Needs a started session, a name readable from the program's string object and an output
    // pointer.
    if (!d->session || !d->lockdown || !name || !service)
        return kFailure;
    lockdownd_service_descriptor_t descriptor = nullptr;
    const lockdownd_error_t result = lockdownd_start_service(d->lockdown, name, &descriptor);
    if (result == LOCKDOWN_E_INVALID_SERVICE)
        return kServiceNotFound;
    if (result != LOCKDOWN_E_SUCCESS)
        return lockdownCode(result);
    // The service object stays owned by the device, so its handle stays valid after the program is
    // done with it. Its descriptor is freed with the object.
    d->services.push_back(std::make_unique<Service>());
    d->services.back()->device = d;
    d->services.back()->descriptor = descriptor;
    *service = reinterpret_cast<am_service*>(d->services.back().get());
    return 0;
}

// The domain argument is ignored. Only string, unsigned and boolean values become text: 8000 gives
// "8000" and a true value gives "true". Other types and empty strings give null.
BRIDGE_EXPORT CFStringRef AMDeviceCopyValue(am_device* handle, CFStringRef, CFStringRef key) {
    Device* d = deviceOf(handle);
    std::lock_guard lock(d->mutex);
    const char* name = device_abi::stringText(key);
    if (!d->lockdown || !name)
        return nullptr;
    plist_t node = nullptr;
    if (lockdownd_get_value(d->lockdown, nullptr, name, &node) != LOCKDOWN_E_SUCCESS || !node)
        return nullptr;
    std::string text;
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            char* value = nullptr;
            plist_get_string_val(node, &value);
            if (value)
                text = value;
            std::free(value);
            break;
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            text = std::to_string(value);
            break;
        }
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            text = value ? "true" : "false";
            break;
        }
        default:
            break;
    }
    plist_free(node);
    // The text is interned, so repeated reads of one value return the same pointer.
    return text.empty() ? nullptr : intern(text);
}

BRIDGE_EXPORT uint32_t AFCConnectionOpen(am_service* service, uint32_t, afc_connection** connection) {
    auto* started = reinterpret_cast<Service*>(service);
    if (!started || !connection)
        return AFC_E_INVALID_ARG;
    Device* d = started->device;
    std::lock_guard lock(d->mutex);
    // A service started on a phone that has since left cannot open new connections.
    if (!d->device || d->gone)
        return AFC_E_SERVICE_NOT_CONNECTED;
    auto opened = std::make_unique<Connection>();
    opened->device = d;
    // The AFC client is opened over the descriptor kept from the service start.
    const afc_error_t result = afc_client_new(d->device, started->descriptor, &opened->afc);
    if (result != AFC_E_SUCCESS) {
        opened->afc = nullptr;
        return static_cast<uint32_t>(result);
    }
    *connection = reinterpret_cast<afc_connection*>(opened.get());
    // Ownership moves to the device only on success; a failed open frees the Connection when it
    // goes out of scope.
    d->connections.push_back(std::move(opened));
    return 0;
}

BRIDGE_EXPORT uint32_t AFCConnectionClose(afc_connection* connection) {
    Connection* c = connectionOf(connection);
    if (!c)
        return AFC_E_INVALID_ARG;
    std::lock_guard lock(c->mutex);
    // Frees only the client. A second close, or a close after a cut, finds it null and still
    // returns 0.
    if (c->afc) {
        afc_client_free(c->afc);
        c->afc = nullptr;
    }
    // The object stays: a stream may still hold it.
    return 0;
}

BRIDGE_EXPORT uint32_t AFCDirectoryOpen(afc_connection* connection, const char* path,
                                        afc_directory** directory) {
    // Allocated before the call so libimobiledevice can fill its items. It is deleted again on
    // failure or when no output pointer was given.
    auto* listing = new TextList;
    const uint32_t result =
        withAfc(connection, [&](afc_client_t afc) { return afc_read_directory(afc, path, &listing->items); });
    if (result != 0 || !directory) {
        delete listing;
        return result;
    }
    *directory = reinterpret_cast<afc_directory*>(listing);
    return 0;
}

BRIDGE_EXPORT uint32_t AFCDirectoryRead(afc_connection*, afc_directory* directory, char** entry) {
    auto* listing = reinterpret_cast<TextList*>(directory);
    if (!listing || !entry)
        return AFC_E_INVALID_ARG;
    *entry = listing->items ? listing->items[listing->next] : nullptr;
    if (*entry)
        ++listing->next;
    return 0;
}

BRIDGE_EXPORT uint32_t AFCDirectoryClose(afc_connection*, afc_directory* directory) {
    // Deleting the list frees its texts too, so entry pointers handed out earlier become invalid.
    delete reinterpret_cast<TextList*>(directory);
    return 0;
}

BRIDGE_EXPORT uint32_t AFCDirectoryCreate(afc_connection* connection, const char* path) {
    return withAfc(connection, [&](afc_client_t afc) { return afc_make_directory(afc, path); });
}

BRIDGE_EXPORT uint32_t AFCDeviceInfoOpen(afc_connection* connection, afc_dictionary** dictionary) {
    auto* pairs = new TextList;
    const uint32_t result =
        withAfc(connection, [&](afc_client_t afc) { return afc_get_device_info(afc, &pairs->items); });
    if (result != 0 || !dictionary) {
        delete pairs;
        return result;
    }
    *dictionary = reinterpret_cast<afc_dictionary*>(pairs);
    return 0;
}

BRIDGE_EXPORT uint32_t AFCFileInfoOpen(afc_connection* connection, const char* path,
                                       afc_dictionary** dictionary) {
    auto* pairs = new TextList;
    const uint32_t result =
        withAfc(connection, [&](afc_client_t afc) { return afc_get_file_info(afc, path, &pairs->items); });
    // A successful call that returns no list is reported as object-not-found, so the caller never
    // gets an empty dictionary.
    if (result != 0 || !pairs->items || !dictionary) {
        delete pairs;
        return result != 0 ? result : static_cast<uint32_t>(AFC_E_OBJECT_NOT_FOUND);
    }
    *dictionary = reinterpret_cast<afc_dictionary*>(pairs);
    return 0;
}

BRIDGE_EXPORT uint32_t AFCKeyValueRead(afc_dictionary* dictionary, char** key, char** value) {
    auto* pairs = reinterpret_cast<TextList*>(dictionary);
    if (!pairs || !key || !value)
        return AFC_E_INVALID_ARG;
    *key = nullptr;
    *value = nullptr;
    // Texts are taken two at a time. The terminator, or a key with no value after it, ends reading
    // with both outputs null and result 0.
    if (pairs->items && pairs->items[pairs->next] && pairs->items[pairs->next + 1]) {
        *key = pairs->items[pairs->next];
        *value = pairs->items[pairs->next + 1];
        pairs->next += 2;
    }
    return 0;
}

BRIDGE_EXPORT uint32_t AFCKeyValueClose(afc_dictionary* dictionary) {
    delete reinterpret_cast<TextList*>(dictionary);
    return 0;
}

BRIDGE_EXPORT uint32_t AFCRemovePath(afc_connection* connection, const char* path) {
    return withAfc(connection, [&](afc_client_t afc) { return afc_remove_path(afc, path); });
}

BRIDGE_EXPORT uint32_t AFCRenamePath(afc_connection* connection, const char* oldPath, const char* newPath) {
    return withAfc(connection, [&](afc_client_t afc) { return afc_rename_path(afc, oldPath, newPath); });
}

BRIDGE_EXPORT uint32_t AFCFileRefOpen(afc_connection* connection, const char* path, uint32_t mode, uint32_t,
                                      int64_t* reference) {
    // libimobiledevice's 1 is read-only; its 2 would create a missing file.
    afc_file_mode_t afcMode;
    if (mode == AFC_MODE_READ)
        afcMode = AFC_FOPEN_RDONLY;
    else if (mode == AFC_MODE_WRITE)
        afcMode = AFC_FOPEN_WRONLY;
    else
        return AFC_E_INVALID_ARG;
    if (!reference)
        return AFC_E_INVALID_ARG;
    // The AFC handle is 64-bit unsigned. It goes out as signed and is cast back on every later
    // call.
    uint64_t handle = 0;
    const uint32_t result =
        withAfc(connection, [&](afc_client_t afc) { return afc_file_open(afc, path, afcMode, &handle); });
    if (result == 0)
        *reference = static_cast<int64_t>(handle);
    return result;
}

BRIDGE_EXPORT uint32_t AFCFileRefClose(afc_connection* connection, int64_t reference) {
    return withAfc(connection,
                   [&](afc_client_t afc) { return afc_file_close(afc, static_cast<uint64_t>(reference)); });
}

BRIDGE_EXPORT uint32_t AFCFileRefRead(afc_connection* connection, int64_t reference, void* buffer,
                                      uint32_t* length) {
    if (!length)
        return AFC_E_INVALID_ARG;
    // Length carries the buffer size in and the bytes read out; on any error it is set to 0.
    const uint32_t wanted = *length;
    uint32_t got = 0;
    const uint32_t result = withAfc(connection, [&](afc_client_t afc) {
        return afc_file_read(afc, static_cast<uint64_t>(reference), static_cast<char*>(buffer), wanted, &got);
    });
    *length = result == 0 ? got : 0;
    return result;
}

BRIDGE_EXPORT uint32_t AFCFileRefWrite(afc_connection* connection, int64_t reference, const void* buffer,
                                       uint32_t length) {
    return withAfc(connection, [&](afc_client_t afc) {
        // A write may report success with fewer bytes; go on until all are written.
        const char* bytes = static_cast<const char*>(buffer);
        uint32_t done = 0;
        while (done < length) {
            uint32_t written = 0;
            const afc_error_t r =
                afc_file_write(afc, static_cast<uint64_t>(reference), bytes + done, length - done, &written);
            if (r != AFC_E_SUCCESS)
                return r;
            // Counting a zero-byte success as an error stops the loop from spinning forever.
            if (written == 0)
                return AFC_E_WRITE_ERROR;
            done += written;
        }
        return AFC_E_SUCCESS;
    });
}

BRIDGE_EXPORT uint32_t AFCFlushData(afc_connection* connection, int64_t) {
    // Only checks that the connection is live; the reference is ignored.
    return withAfc(connection, [](afc_client_t) { return AFC_E_SUCCESS; });
}

BRIDGE_EXPORT uint32_t AFCFileRefSeek(afc_connection* connection, int64_t reference, uint32_t position,
                                      uint32_t) {
    // The position is 32-bit and always counted from the file start; the last argument is ignored.
    return withAfc(connection, [&](afc_client_t afc) {
        return afc_file_seek(afc, static_cast<uint64_t>(reference), static_cast<int64_t>(position), SEEK_SET);
    });
}

BRIDGE_EXPORT uint32_t AFCFileRefTell(afc_connection* connection, int64_t reference, uint64_t* position) {
    if (!position)
        return AFC_E_INVALID_ARG;
    return withAfc(connection, [&](afc_client_t afc) {
        return afc_file_tell(afc, static_cast<uint64_t>(reference), position);
    });
}

BRIDGE_EXPORT uint32_t AFCFileRefSetFileSize(afc_connection* connection, int64_t reference, uint32_t size) {
    return withAfc(connection, [&](afc_client_t afc) {
        // The new size is at most 32-bit, widened for libimobiledevice.
        return afc_file_truncate(afc, static_cast<uint64_t>(reference), size);
    });
}

// Application transfer is not offered; the entry always reports failure.
BRIDGE_EXPORT uint32_t AMDeviceTransferApplication() {
    return kFailure;
}
