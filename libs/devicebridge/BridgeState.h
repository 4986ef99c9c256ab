#pragma once

#include "device_abi/DeviceAbi.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <usbmuxd.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bridge {

struct Connection;
struct Service;

// The handle a phone gets on each arrival. Handles stay allocated for the whole run: the program
// may still hold one after the phone left.
struct Device {
    am_device head{};
    std::string udid;
    std::mutex mutex;
    bool gone = false;
    idevice_t device = nullptr;
    lockdownd_client_t lockdown = nullptr;  // plain connection until the session starts
    bool session = false;
    // Services and connections stay allocated as long as their handle: the program may still
    // hold one after closing it.
    std::vector<std::unique_ptr<Service>> services;
    std::vector<std::unique_ptr<Connection>> connections;
};

struct Service {
    Device* device = nullptr;
    lockdownd_service_descriptor_t descriptor = nullptr;
    ~Service() {
        if (descriptor)
            lockdownd_service_descriptor_free(descriptor);
    }
};

// A file-service connection. Cut when its phone disconnects or leaves; calls on a cut connection
// fail with a result code instead of touching freed clients.
struct Connection {
    Device* device = nullptr;
    std::mutex mutex;
    afc_client_t afc = nullptr;
    ~Connection() {
        if (afc)
            afc_client_free(afc);
    }
};

// Device tracking over libusbmuxd's own subscription, whose events carry the product ID: the event
// callback only queues what happened; a thread of ours delivers the messages, so no callback of
// the program runs while libusbmuxd holds its lock.
class Tracker {
  public:
    static Tracker& instance();

    uint32_t subscribe(am_device_notification_callback callback, am_device_notification** out);
    uint32_t unsubscribe(am_device_notification* notification);
    // Cuts every file-service connection of a device; the device's lock is held by the caller.
    static void cut(Device& device);

  private:
    Tracker() = default;
    static void onEvent(const usbmuxd_event_t* event, void* user);
    void run();
    void arrived(const std::string& udid, uint32_t productId);
    void left(const std::string& udid);
    void deliver(Device* device, uint32_t msg);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    bool m_ending = false;  // the departures libusbmuxd reports while unsubscribing are not news
    std::thread m_thread;
    am_device_notification_callback m_callback = nullptr;
    usbmuxd_subscription_context_t m_context = nullptr;
    std::map<std::string, Device*> m_current;  // udid -> handle of its present arrival
    std::map<std::string, uint32_t> m_ids;
    std::vector<std::unique_ptr<Device>> m_devices;
};

}  // namespace bridge
