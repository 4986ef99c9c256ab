#pragma once

#include "device_abi/DeviceAbi.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct Phone;

// The handle a phone gets on each arrival; it stays allocated for the whole run so that a caller
// holding an old handle never reads freed memory.
struct Handle {
    am_device head{};
    Phone* phone = nullptr;
    bool gone = false;  // the phone left since this handle was issued
    bool connected = false;
    bool session = false;
};

struct Connection;

// One simulated phone: its identity, the folder that plays its file system, and the faults a test
// asked for.
struct Phone {
    std::string udid;
    std::string root;
    bool jailbroken = true;
    bool present = false;
    Handle* current = nullptr;
    std::map<std::string, std::string> values;
    std::map<std::string, uint32_t> forcedResults;  // entry name -> result it returns
    std::string failReadPath;                       // reads of a path ending so fail...
    uint64_t failReadAfter = 0;                     // ...once this many bytes were read
    uint32_t failReadCode = 0;
    int leaveAfterCloses = -1;                               // leave when this many more files closed
    std::map<std::string, std::string> reportedSizes;        // device path -> st_size reported
    std::map<std::string, std::vector<std::string>> extras;  // device dir -> extra names listed
    std::vector<std::string> calls;                          // entries called, for tests
};

struct OpenFile {
    int fd = -1;
    std::string devicePath;
    uint32_t mode = 0;
    uint64_t bytesRead = 0;
};

struct Service {
    Handle* handle = nullptr;
    std::string base;  // host folder that plays "/"
};

struct Connection {
    Handle* handle = nullptr;
    std::string base;
    std::map<int64_t, OpenFile> files;
    int64_t nextReference = 1;
    ~Connection();
};

// Everything the simulated library knows, behind one lock.
class World {
  public:
    static World& instance();

    std::mutex mutex;

    Phone* phone(const std::string& udid);
    Phone* findPhone(const std::string& udid);
    Handle* newHandle(Phone* phone);
    // Services and connections, like handles, stay allocated until the library is unloaded: the
    // program may still hold one after closing it. Called with the world's lock held.
    Service* keep(std::unique_ptr<Service> service);
    Connection* keep(std::unique_ptr<Connection> connection);
    // A forced result for an entry of the phone behind a handle, recorded as a call.
    bool forced(Handle* handle, const char* entry, uint32_t& result);
    void record(Handle* handle, const char* entry);

    // Runs work on the notification thread; waits for it when wait is set.
    void notify(std::function<void()> work, bool wait);
    // Delivers a message about a handle to every subscriber (on the notification thread).
    void deliver(Handle* handle, uint32_t msg);
    void subscribe(am_device_notification_callback callback, am_device_notification** out);
    void unsubscribe(am_device_notification* notification);
    // Blocks until everything queued so far has been delivered.
    void drain();

    // Executes one control command (tab-separated fields); returns "ok", a value, or "error ...".
    std::string command(const std::vector<std::string>& fields);
    void startControl();
    ~World();

  private:
    World() = default;
    void notificationLoop();
    void controlLoop();
    std::string arrive(Phone* phone);
    std::string leave(Phone* phone);

    std::vector<std::unique_ptr<Phone>> m_phones;
    std::vector<std::unique_ptr<Phone>> m_retired;
    std::vector<std::unique_ptr<Handle>> m_handles;
    std::vector<std::unique_ptr<Service>> m_services;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::map<std::string, uint32_t> m_ids;
    std::vector<am_device_notification_callback> m_subscribers;  // index+1 is the notification handle

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<std::function<void()>> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_notifier;

    std::mutex m_controlMutex;
    std::thread m_control;
    int m_listenFd = -1;
    std::string m_socketPath;
};

}  // namespace sim
