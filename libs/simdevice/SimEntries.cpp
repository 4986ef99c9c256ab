// The simulated phone's device library: the device and file-service entries, backed by a folder
// that plays the phone's file system. Tests steer it through the control socket (SimWorld).

#include "SimWorld.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

// Exported with C linkage and default visibility, matching the device library's entry names.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

using namespace sim;

namespace {

constexpr uint32_t kFailure = 1;
constexpr uint32_t kServiceNotFound = 0xE8000022;
// The simulated file service's result codes; afcError maps host errno values onto them.
constexpr uint32_t kAfcUnknown = 1;
constexpr uint32_t kAfcInvalid = 7;
constexpr uint32_t kAfcNotFound = 8;
constexpr uint32_t kAfcIsDirectory = 9;
constexpr uint32_t kAfcPermission = 10;
constexpr uint32_t kAfcNotConnected = 19;

World& world() {
    return World::instance();
}

Handle* handleOf(am_device* device) {
    return reinterpret_cast<Handle*>(device);
}
Connection* connectionOf(afc_connection* connection) {
    return reinterpret_cast<Connection*>(connection);
}

// A snapshot taken when the directory opens. The names are owned here, so later changes to the
// folder do not show until it is reopened.
struct Directory {
    std::vector<std::string> names;
    std::size_t next = 0;
};

// Key/value pairs for device and file info, handed out one pair per read.
struct Dictionary {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t next = 0;
};

// The canonical device path ("/a/b") and the host path it plays; false for a path that would
// leave the phone's folder.
bool mapPath(const std::string& base, const char* path, std::string& devicePath, std::string& hostPath) {
    if (!path)
        return false;
    std::string text(path);
    devicePath.clear();
    std::size_t start = 0;
    // Splits at every slash, including the empty piece after a final slash, and drops empty and
    // "." pieces: "//a/./b/" gives "/a/b". Any ".." rejects the whole path.
    while (start <= text.size()) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string::npos)
            slash = text.size();
        const std::string part = text.substr(start, slash - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".") {
            devicePath += '/';
            devicePath += part;
        }
        start = slash + 1;
    }
    if (devicePath.empty())
        devicePath.push_back('/');
    // The root maps to the base itself; base "/tmp/p" with "/a/b" gives "/tmp/p/a/b".
    hostPath = base + (devicePath == "/" ? std::string() : devicePath);
    return true;
}

// errno values not listed here become the unknown code.
uint32_t afcError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return kAfcNotFound;
        case EISDIR:
            return kAfcIsDirectory;
        case EACCES:
        case EPERM:
            return kAfcPermission;
        default:
            return kAfcUnknown;
    }
}

// Checks a connection and returns the result a call on it gets when it cannot run.
bool usable(Connection* connection, const char* entry, uint32_t& result) {
    // A null connection, or one with no handle, is an invalid argument.
    if (!connection || !connection->handle) {
        result = kAfcInvalid;
        return false;
    }
    // A forced result is checked before liveness, so it applies even on a cut or disconnected
    // connection.
    if (world().forced(connection->handle, entry, result))
        return false;
    // A departed phone or a disconnected handle gives not-connected.
    if (connection->handle->gone || !connection->handle->connected) {
        result = kAfcNotConnected;
        return false;
    }
    return true;
}

// The common frame of the device entries: the world's lock, then the result a test forced on this
// entry, if any, else the entry's own work.
template <typename Body>
uint32_t deviceEntry(am_device* device, const char* entry, Body body) {
    // Each device entry holds the world's lock for its whole body, so it never interleaves with
    // other holders of that lock.
    std::lock_guard lock(world().mutex);
    Handle* handle = handleOf(device);
    uint32_t result = 0;
    if (world().forced(handle, entry, result))
        return result;
    return body(handle);
}

// The same for the file-service entries, which also need a live connection.
template <typename Body>
uint32_t afcEntry(afc_connection* connection, const char* entry, Body body) {
    std::lock_guard lock(world().mutex);
    Connection* c = connectionOf(connection);
    uint32_t result = 0;
    if (!usable(c, entry, result))
        return result;
    return body(c);
}

// The st_ifmt text AFC reports for a file type; an unrecognised type gives "S_IFMT".
const char* ifmt(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR:
            return "S_IFDIR";
        case S_IFREG:
            return "S_IFREG";
        case S_IFBLK:
            return "S_IFBLK";
        case S_IFCHR:
            return "S_IFCHR";
        case S_IFIFO:
            return "S_IFIFO";
        case S_IFLNK:
            return "S_IFLNK";
        case S_IFSOCK:
            return "S_IFSOCK";
        default:
            return "S_IFMT";
    }
}

// Takes no lock of its own: its only caller, the value copy, already holds the world's lock.
CFStringRef intern(const char* text) {
    // Interned strings live as long as the library: the table is never destroyed, so no string
    // is orphaned at exit while another thread may still ask for one.
    static auto& table = *new std::map<std::string, void*>;
    auto it = table.find(text);
    if (it == table.end())
        it = table.emplace(text, device_abi::newString(text)).first;
    return it->second;
}

// Gives values a test did not set. UniqueDeviceID is the udid and SerialNumber is "SIM" plus the
// udid, so "X1" gives "SIMX1". Listed keys get fixed texts; any other key gives an empty string,
// which the caller turns into null.
std::string defaultValue(const Phone& phone, const std::string& key) {
    static const std::map<std::string, std::string> defaults = {
        {"DeviceName", "Simulated iPhone"},
        {"DeviceClass", "iPhone"},
        {"ProductType", "iPhone4,1"},
        {"ProductVersion", "6.1.3"},
        {"BuildVersion", "10B329"},
        {"FirmwareVersion", "iBoot-1537.9.55"},
        {"BasebandVersion", "04.12.05"},
        {"ActivationState", "Activated"},
        {"ModelNumber", "MD235"},
        {"PhoneNumber", "+86 138 0013 8000"},
        {"SIMStatus", "kCTSIMSupportSIMStatusReady"},
        {"InternationalMobileEquipmentIdentity", "013329001234567"},
        {"IntegratedCircuitCardIdentity", "89860012345678901234"},
        {"InternationalMobileSubscriberIdentity", "460001234567890"},
    };
    if (key == "UniqueDeviceID")
        return phone.udid;
    if (key == "SerialNumber")
        return "SIM" + phone.udid;
    auto it = defaults.find(key);
    return it == defaults.end() ? std::string() : it->second;
}

}  // namespace

SIM_EXPORT uint32_t AMDeviceNotificationSubscribe(am_device_notification_callback callback, uint32_t,
                                                  uint32_t, uint32_t, am_device_notification** notification) {
    // A nonzero number in this variable fails the subscription with that code. strtoul with base 0
    // reads decimal, 0x hex or octal, and 0 or unparsable text lets the subscription go on.
    if (const char* forced = std::getenv("TALVIK_SIMDEVICE_SUBSCRIBE_RESULT"))
        if (const uint32_t result = static_cast<uint32_t>(std::strtoul(forced, nullptr, 0)))
            return result;
    if (!callback || !notification)
        return kFailure;
    world().subscribe(callback, notification);
    return 0;
}

SIM_EXPORT uint32_t AMDeviceNotificationUnsubscribe(am_device_notification* notification) {
    world().unsubscribe(notification);
    return 0;
}

SIM_EXPORT uint32_t AMDeviceConnect(am_device* device) {
    return deviceEntry(device, "AMDeviceConnect", [&](Handle* handle) -> uint32_t {
        // A departed phone's handle cannot reconnect; connecting here only sets a flag.
        if (handle->gone)
            return kFailure;
        handle->connected = true;
        return 0;
    });
}

SIM_EXPORT uint32_t AMDeviceDisconnect(am_device* device) {
    return deviceEntry(device, "AMDeviceDisconnect", [&](Handle* handle) -> uint32_t {
        // Disconnecting also ends any session.
        handle->connected = false;
        handle->session = false;
        return 0;
    });
}

SIM_EXPORT uint32_t AMDeviceIsPaired(am_device* device) {
    // Reports 1 for paired whenever the handle is connected, 0 otherwise.
    return deviceEntry(device, "AMDeviceIsPaired",
                       [&](Handle* handle) -> uint32_t { return handle->connected ? 1 : 0; });
}

SIM_EXPORT uint32_t AMDeviceValidatePairing(am_device* device) {
    return deviceEntry(device, "AMDeviceValidatePairing",
                       [&](Handle* handle) -> uint32_t { return handle->connected ? 0 : kFailure; });
}

SIM_EXPORT uint32_t AMDeviceStartSession(am_device* device) {
    return deviceEntry(device, "AMDeviceStartSession", [&](Handle* handle) -> uint32_t {
        // A session needs a connected handle; StartService and CopyValue depend on it.
        if (!handle->connected)
            return kFailure;
        handle->session = true;
        return 0;
    });
}

SIM_EXPORT uint32_t AMDeviceStopSession(am_device* device) {
    return deviceEntry(device, "AMDeviceStopSession", [&](Handle* handle) -> uint32_t {
        handle->session = false;
        return 0;
    });
}

SIM_EXPORT uint32_t AMDeviceStartService(am_device* device, CFStringRef serviceName, am_service** service,
                                         void*) {
    std::lock_guard lock(world().mutex);
    Handle* handle = handleOf(device);
    const char* name = device_abi::stringText(serviceName);
    // The forced-result key carries the service name, "AMDeviceStartService:com.apple.afc" for
    // example, so one service can fail while others start.
    const std::string entry = std::string("AMDeviceStartService:") + (name ? name : "");
    uint32_t result = 0;
    if (world().forced(handle, entry.c_str(), result))
        return result;
    if (!handle->session || !name || !service)
        return kFailure;
    // Freed automatically on the not-found returns; only a recognised service reaches the world.
    auto started = std::make_unique<Service>();
    started->handle = handle;
    // The full-file-system service exists only on a jailbroken phone and serves the folder's root.
    // The media service serves its Media subfolder. Any other name gives the same not-found code
    // as the device library.
    if (std::string(name) == "com.apple.afc2") {
        if (!handle->phone->jailbroken)
            return kServiceNotFound;
        started->base = handle->phone->root;
    } else if (std::string(name) == "com.apple.afc") {
        started->base = handle->phone->root + "/private/var/mobile/Media";
    } else {
        return kServiceNotFound;
    }
    *service = reinterpret_cast<am_service*>(world().keep(std::move(started)));
    return 0;
}

SIM_EXPORT CFStringRef AMDeviceCopyValue(am_device* device, CFStringRef, CFStringRef key) {
    std::lock_guard lock(world().mutex);
    Handle* handle = handleOf(device);
    // Unlike most entries, no forced result is consulted here.
    world().record(handle, "AMDeviceCopyValue");
    const char* name = device_abi::stringText(key);
    // Values come only within a session on a phone that has not left.
    if (!name || !handle->session || handle->gone)
        return nullptr;
    // A value a test set for the key wins over the default.
    auto it = handle->phone->values.find(name);
    const std::string value =
        it != handle->phone->values.end() ? it->second : defaultValue(*handle->phone, name);
    if (value.empty())
        return nullptr;
    return intern(value.c_str());
}

SIM_EXPORT uint32_t AFCConnectionOpen(am_service* service, uint32_t, afc_connection** connection) {
    std::lock_guard lock(world().mutex);
    auto* started = reinterpret_cast<Service*>(service);
    if (!started || !connection)
        return kAfcInvalid;
    uint32_t result = 0;
    // The forced result is looked up on the service's handle, before any connection is made.
    if (world().forced(started->handle, "AFCConnectionOpen", result))
        return result;
    auto opened = std::make_unique<Connection>();
    opened->handle = started->handle;
    // Every path used on the connection is mapped under the service's base folder.
    opened->base = started->base;
    *connection = reinterpret_cast<afc_connection*>(world().keep(std::move(opened)));
    return 0;
}

SIM_EXPORT uint32_t AFCConnectionClose(afc_connection* connection) {
    std::lock_guard lock(world().mutex);
    Connection* c = connectionOf(connection);
    if (!c)
        return kAfcInvalid;
    // Only the open files are closed. Whether later calls on this connection run still depends on
    // its handle's state.
    for (auto& [reference, file] : c->files)
        ::close(file.fd);
    c->files.clear();
    // The connection object stays allocated (the world frees it): a stream may still hold it.
    return 0;
}

SIM_EXPORT uint32_t AFCDirectoryOpen(afc_connection* connection, const char* path,
                                     afc_directory** directory) {
    return afcEntry(connection, "AFCDirectoryOpen", [&](Connection* c) -> uint32_t {
        std::string devicePath, hostPath;
        // A path that would leave the folder reads as not found.
        if (!mapPath(c->base, path, devicePath, hostPath))
            return kAfcNotFound;
        DIR* dir = ::opendir(hostPath.c_str());
        if (!dir)
            return afcError(errno);
        auto* listing = new Directory;
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Host "." and ".." are dropped here and put back first, so the listing always starts
            // with them whatever order readdir gives.
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        // Sorted, so the order does not depend on the host file system.
        std::sort(names.begin(), names.end());
        listing->names = {".", ".."};
        listing->names.insert(listing->names.end(), names.begin(), names.end());
        // Names a test added for this device path are appended after the sorted host names.
        auto extra = c->handle->phone->extras.find(devicePath);
        if (extra != c->handle->phone->extras.end())
            listing->names.insert(listing->names.end(), extra->second.begin(), extra->second.end());
        // Without an output pointer the listing is made and dropped, and the result is still 0.
        if (directory)
            *directory = reinterpret_cast<afc_directory*>(listing);
        else
            delete listing;
        return 0;
    });
}

SIM_EXPORT uint32_t AFCDirectoryRead(afc_connection* connection, afc_directory* directory, char** entry) {
    return afcEntry(connection, "AFCDirectoryRead", [&](Connection*) -> uint32_t {
        auto* listing = reinterpret_cast<Directory*>(directory);
        if (!listing || !entry)
            return kAfcInvalid;
        *entry = listing->next < listing->names.size() ? listing->names[listing->next++].data() : nullptr;
        return 0;
    });
}

SIM_EXPORT uint32_t AFCDirectoryClose(afc_connection* connection, afc_directory* directory) {
    std::lock_guard lock(world().mutex);
    // The close is recorded even for a null connection, and the listing is freed with no liveness
    // check.
    world().record(connectionOf(connection) ? connectionOf(connection)->handle : nullptr,
                   "AFCDirectoryClose");
    delete reinterpret_cast<Directory*>(directory);
    return 0;
}

SIM_EXPORT uint32_t AFCDirectoryCreate(afc_connection* connection, const char* path) {
    return afcEntry(connection, "AFCDirectoryCreate", [&](Connection* c) -> uint32_t {
        std::string devicePath, hostPath;
        // An escaping path is refused with the permission code. An existing entry of that name
        // counts as success.
        if (!mapPath(c->base, path, devicePath, hostPath))
            return kAfcPermission;
        if (::mkdir(hostPath.c_str(), 0755) != 0 && errno != EEXIST)
            return afcError(errno);
        return 0;
    });
}

SIM_EXPORT uint32_t AFCDeviceInfoOpen(afc_connection* connection, afc_dictionary** dictionary) {
    return afcEntry(connection, "AFCDeviceInfoOpen", [&](Connection* c) -> uint32_t {
        // Sizes come from the host file system holding the base folder. Free space counts blocks
        // available to unprivileged users: 1000 such blocks of 4096 bytes give "4096000".
        struct statvfs fs {};
        if (::statvfs(c->base.c_str(), &fs) != 0)
            return afcError(errno);
        auto* info = new Dictionary;
        info->pairs = {{"Model", "iPhone4,1"},
                       {"FSTotalBytes", std::to_string(uint64_t(fs.f_blocks) * fs.f_frsize)},
                       {"FSFreeBytes", std::to_string(uint64_t(fs.f_bavail) * fs.f_frsize)},
                       {"FSBlockSize", std::to_string(fs.f_bsize)}};
        *dictionary = reinterpret_cast<afc_dictionary*>(info);
        return 0;
    });
}

SIM_EXPORT uint32_t AFCFileInfoOpen(afc_connection* connection, const char* path,
                                    afc_dictionary** dictionary) {
    return afcEntry(connection, "AFCFileInfoOpen", [&](Connection* c) -> uint32_t {
        std::string devicePath, hostPath;
        if (!mapPath(c->base, path, devicePath, hostPath))
            return kAfcNotFound;
        struct stat info {};
        // lstat describes a symbolic link itself, not its target.
        if (::lstat(hostPath.c_str(), &info) != 0)
            return afcError(errno);
        auto* pairs = new Dictionary;
        // A size a test set for this device path replaces the real one, so a file can report a
        // size other than its content's.
        auto reported = c->handle->phone->reportedSizes.find(devicePath);
        pairs->pairs = {
            {"st_size", reported != c->handle->phone->reportedSizes.end() ? reported->second
                                                                          : std::to_string(info.st_size)},
            {"st_blocks", std::to_string(info.st_blocks)},
            {"st_nlink", std::to_string(info.st_nlink)},
            {"st_ifmt", ifmt(info.st_mode)},
            {"st_mtime", std::to_string(int64_t(info.st_mtime) * 1000000000)},
            {"st_birthtime", std::to_string(int64_t(info.st_ctime) * 1000000000)}};
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            // One byte of the buffer is left unused, and the returned length bounds the text,
            // since readlink does not terminate it.
            const ssize_t length = ::readlink(hostPath.c_str(), target, sizeof target - 1);
            if (length > 0)
                pairs->pairs.emplace_back("LinkTarget",
                                          std::string(target, static_cast<std::size_t>(length)));
        }
        if (dictionary)
            *dictionary = reinterpret_cast<afc_dictionary*>(pairs);
        else
            delete pairs;
        return 0;
    });
}

SIM_EXPORT uint32_t AFCKeyValueRead(afc_dictionary* dictionary, char** key, char** value) {
    auto* pairs = reinterpret_cast<Dictionary*>(dictionary);
    if (!pairs || !key || !value)
        return kAfcInvalid;
    // Pairs come out in order. Past the end both outputs are null and the result is still 0.
    if (pairs->next < pairs->pairs.size()) {
        auto& pair = pairs->pairs[pairs->next++];
        *key = pair.first.data();
        *value = pair.second.data();
    } else {
        *key = nullptr;
        *value = nullptr;
    }
    return 0;
}

SIM_EXPORT uint32_t AFCKeyValueClose(afc_dictionary* dictionary) {
    delete reinterpret_cast<Dictionary*>(dictionary);
    return 0;
}

SIM_EXPORT uint32_t AFCRemovePath(afc_connection* connection, const char* path) {
    return afcEntry(connection, "AFCRemovePath", [&](Connection* c) -> uint32_t {
        std::string devicePath, hostPath;
        // The folder's root is never removed. A non-empty directory fails, and its errno maps to
        // the unknown code.
        if (!mapPath(c->base, path, devicePath, hostPath) || devicePath == "/")
            return kAfcPermission;
        if (::remove(hostPath.c_str()) != 0)
            return afcError(errno);
        return 0;
    });
}

SIM_EXPORT uint32_t AFCRenamePath(afc_connection* connection, const char* oldPath, const char* newPath) {
    return afcEntry(connection, "AFCRenamePath", [&](Connection* c) -> uint32_t {
        std::string oldDevice, oldHost, newDevice, newHost;
        // Both paths must stay inside the folder.
        if (!mapPath(c->base, oldPath, oldDevice, oldHost) || !mapPath(c->base, newPath, newDevice, newHost))
            return kAfcPermission;
        if (::rename(oldHost.c_str(), newHost.c_str()) != 0)
            return afcError(errno);
        return 0;
    });
}

SIM_EXPORT uint32_t AFCFileRefOpen(afc_connection* connection, const char* path, uint32_t mode, uint32_t,
                                   int64_t* reference) {
    return afcEntry(connection, "AFCFileRefOpen", [&](Connection* c) -> uint32_t {
        if (!reference || (mode != AFC_MODE_READ && mode != AFC_MODE_WRITE))
            return kAfcInvalid;
        std::string devicePath, hostPath;
        if (!mapPath(c->base, path, devicePath, hostPath))
            return kAfcNotFound;
        // Write mode creates a missing file and empties an existing one.
        const int flags = mode == AFC_MODE_READ ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
        const int fd = ::open(hostPath.c_str(), flags | O_CLOEXEC, 0644);
        if (fd < 0)
            return afcError(errno);
        struct stat info {};
        // Opening a directory read-only succeeds, so directories are caught afterwards and
        // reported with their own code.
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            return kAfcIsDirectory;
        }
        // References count up per connection, so an earlier reference is not reused within it.
        const int64_t opened = c->nextReference++;
        c->files[opened] = OpenFile{fd, devicePath, mode, 0};
        *reference = opened;
        return 0;
    });
}

SIM_EXPORT uint32_t AFCFileRefRead(afc_connection* connection, int64_t reference, void* buffer,
                                   uint32_t* length) {
    // Takes the lock itself rather than using afcEntry, because length must be zeroed before the
    // liveness check; every failure after that reports 0 bytes read.
    std::lock_guard lock(world().mutex);
    Connection* c = connectionOf(connection);
    uint32_t result = 0;
    if (!length)
        return kAfcInvalid;
    const uint32_t wanted = *length;
    *length = 0;
    if (!usable(c, "AFCFileRefRead", result))
        return result;
    auto file = c->files.find(reference);
    if (file == c->files.end() || file->second.mode != AFC_MODE_READ)
        return kAfcInvalid;
    OpenFile& open = file->second;
    uint64_t allowed = wanted;
    const Phone& phone = *c->handle->phone;
    // A read fails when the file's device path ends with the test's failing path. The first
    // failReadAfter bytes are still served, then every read returns the test's code; with a limit
    // of 100, 64-byte reads give 64, then 36, then the code.
    const bool failing = !phone.failReadPath.empty() && open.devicePath.size() >= phone.failReadPath.size() &&
                         open.devicePath.compare(open.devicePath.size() - phone.failReadPath.size(),
                                                 phone.failReadPath.size(), phone.failReadPath) == 0;
    if (failing) {
        if (open.bytesRead >= phone.failReadAfter)
            return phone.failReadCode;
        allowed = std::min<uint64_t>(allowed, phone.failReadAfter - open.bytesRead);
    }
    auto* bytes = static_cast<char*>(buffer);
    uint64_t got = 0;
    // Loops until the allowed count or end of file and retries after an interruption, so a short
    // count only comes at the end.
    while (got < allowed) {
        const ssize_t n = ::read(open.fd, bytes + got, allowed - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return afcError(errno);
        }
        if (n == 0)
            break;
        got += static_cast<uint64_t>(n);
    }
    // The running total drives the failing-read limit above.
    open.bytesRead += got;
    *length = static_cast<uint32_t>(got);
    return 0;
}

SIM_EXPORT uint32_t AFCFileRefWrite(afc_connection* connection, int64_t reference, const void* buffer,
                                    uint32_t length) {
    return afcEntry(connection, "AFCFileRefWrite", [&](Connection* c) -> uint32_t {
        auto file = c->files.find(reference);
        if (file == c->files.end() || file->second.mode != AFC_MODE_WRITE)
            return kAfcInvalid;
        const auto* bytes = static_cast<const char*>(buffer);
        uint32_t done = 0;
        while (done < length) {
            const ssize_t n = ::write(file->second.fd, bytes + done, length - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return afcError(errno);
            }
            // Loops until every byte is written, retrying after an interruption.
            done += static_cast<uint32_t>(n);
        }
        return 0;
    });
}

SIM_EXPORT uint32_t AFCFlushData(afc_connection* connection, int64_t reference) {
    return afcEntry(connection, "AFCFlushData",
                    [&](Connection* c) -> uint32_t { return c->files.count(reference) ? 0 : kAfcInvalid; });
}

SIM_EXPORT uint32_t AFCFileRefSeek(afc_connection* connection, int64_t reference, uint32_t position,
                                   uint32_t) {
    return afcEntry(connection, "AFCFileRefSeek", [&](Connection* c) -> uint32_t {
        auto file = c->files.find(reference);
        if (file == c->files.end())
            return kAfcInvalid;
        // The file offset moves to the absolute position; an error's errno is mapped.
        return ::lseek(file->second.fd, position, SEEK_SET) < 0 ? afcError(errno) : 0;
    });
}

SIM_EXPORT uint32_t AFCFileRefTell(afc_connection* connection, int64_t reference, uint64_t* position) {
    return afcEntry(connection, "AFCFileRefTell", [&](Connection* c) -> uint32_t {
        auto file = c->files.find(reference);
        if (file == c->files.end() || !position)
            return kAfcInvalid;
        const off_t at = ::lseek(file->second.fd, 0, SEEK_CUR);
        if (at < 0)
            return afcError(errno);
        *position = static_cast<uint64_t>(at);
        return 0;
    });
}

SIM_EXPORT uint32_t AFCFileRefSetFileSize(afc_connection* connection, int64_t reference, uint32_t size) {
    return afcEntry(connection, "AFCFileRefSetFileSize", [&](Connection* c) -> uint32_t {
        auto file = c->files.find(reference);
        if (file == c->files.end())
            return kAfcInvalid;
        // Sets the file to exactly size bytes, growing or cutting it.
        return ::ftruncate(file->second.fd, size) != 0 ? afcError(errno) : 0;
    });
}

SIM_EXPORT uint32_t AFCFileRefClose(afc_connection* connection, int64_t reference) {
    std::string leavingPhone;
    {
        std::lock_guard lock(world().mutex);
        Connection* c = connectionOf(connection);
        if (!c)
            return kAfcInvalid;
        // The close is recorded before the reference is checked, so an unknown reference is
        // recorded too.
        world().record(c->handle, "AFCFileRefClose");
        auto file = c->files.find(reference);
        if (file == c->files.end())
            return kAfcInvalid;
        ::close(file->second.fd);
        c->files.erase(file);
        Phone* phone = c->handle->phone;
        // leaveAfterCloses counts file closes down on the phone. The close that reaches 0 sets it
        // to -1, so the leave fires once: a count of 2 makes the second close pull the phone out.
        if (phone->leaveAfterCloses > 0 && --phone->leaveAfterCloses == 0) {
            phone->leaveAfterCloses = -1;
            leavingPhone = phone->udid;
        }
    }
    // The phone is pulled out right after this file: its departure is delivered before the
    // caller goes on, as if the cable came out at that moment.
    if (!leavingPhone.empty())
        world().command({"leave", leavingPhone});
    return 0;
}

// Application transfer is not simulated; the entry always reports failure.
SIM_EXPORT uint32_t AMDeviceTransferApplication() {
    return kFailure;
}

// The control socket is up as soon as the library is loaded, so a test can plug phones in before
// the program subscribes.
__attribute__((constructor)) static void startControlSocket() {
    // Runs at library load, before any entry can be called.
    world().startControl();
}
