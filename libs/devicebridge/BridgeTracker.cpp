#include "BridgeState.h"

#include <usbmuxd.h>

namespace bridge {

Tracker& Tracker::instance() {
    static Tracker tracker;
    return tracker;
}

void Tracker::cut(Device& device) {
    for (Connection* connection : device.connections) {
        std::lock_guard lock(connection->mutex);
        if (connection->afc) {
            afc_client_free(connection->afc);
            connection->afc = nullptr;
        }
    }
    device.connections.clear();
}

void Tracker::onEvent(const idevice_event_t* event, void* user) {
    // Runs on libusbmuxd's monitor thread while it holds its lock: copy and return at once.
    auto* tracker = static_cast<Tracker*>(user);
    if (!event || !event->udid || event->conn_type != CONNECTION_USBMUXD)
        return;
    const std::string udid = event->udid;
    const int type = event->event;
    {
        std::lock_guard lock(tracker->m_mutex);
        if (type == IDEVICE_DEVICE_ADD)
            tracker->m_queue.push_back([tracker, udid] { tracker->arrived(udid); });
        else if (type == IDEVICE_DEVICE_REMOVE)
            tracker->m_queue.push_back([tracker, udid] { tracker->left(udid); });
        // IDEVICE_DEVICE_PAIRED (3) is not the end of a subscription; nothing to report.
    }
    tracker->m_changed.notify_all();
}

void Tracker::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        auto work = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

void Tracker::deliver(Device* device, uint32_t msg) {
    am_device_notification_callback callback = nullptr;
    {
        std::lock_guard lock(m_mutex);
        callback = m_callback;
    }
    if (callback) {
        am_device_notification_callback_info info{&device->head, msg};
        callback(&info);
    }
}

void Tracker::arrived(const std::string& udid) {
    Device* device = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto id = m_ids.find(udid);
        if (id == m_ids.end())
            id = m_ids.emplace(udid, static_cast<uint32_t>(m_ids.size() + 1)).first;
        auto created = std::make_unique<Device>();
        created->udid = udid;
        created->head.device_id = id->second;
        device = created.get();
        m_devices.push_back(std::move(created));
        auto previous = m_current.find(udid);
        if (previous != m_current.end()) {
            std::lock_guard deviceLock(previous->second->mutex);
            previous->second->gone = true;
        }
        m_current[udid] = device;
    }
    usbmuxd_device_info_t info{};
    if (usbmuxd_get_device_by_udid(udid.c_str(), &info) > 0)
        device->head.product_id = info.product_id;
    deliver(device, ADNCI_MSG_CONNECTED);
}

void Tracker::left(const std::string& udid) {
    Device* device = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_current.find(udid);
        if (found == m_current.end())
            return;
        device = found->second;
        m_current.erase(found);
    }
    {
        std::lock_guard deviceLock(device->mutex);
        device->gone = true;
        cut(*device);
    }
    deliver(device, ADNCI_MSG_DISCONNECTED);
}

uint32_t Tracker::subscribe(am_device_notification_callback callback, am_device_notification** out) {
    if (!callback || !out)
        return 1;
    {
        std::lock_guard lock(m_mutex);
        if (m_callback)
            return 1;  // libimobiledevice keeps one subscription per process
        m_callback = callback;
        m_stop = false;
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    const idevice_error_t result = idevice_event_subscribe(&Tracker::onEvent, this);
    if (result != IDEVICE_E_SUCCESS) {
        unsubscribe(nullptr);
        return static_cast<uint32_t>(0xE8000000u | static_cast<uint32_t>(-result));
    }
    *out = reinterpret_cast<am_device_notification*>(this);
    return 0;
}

uint32_t Tracker::unsubscribe(am_device_notification*) {
    idevice_event_unsubscribe();
    {
        std::lock_guard lock(m_mutex);
        if (!m_callback && !m_thread.joinable())
            return 0;
        // libimobiledevice has no message for the end of a subscription: announce it for every
        // phone still present, then stop.
        std::vector<Device*> present;
        for (auto& [udid, device] : m_current)
            present.push_back(device);
        m_queue.push_back([this, present] {
            for (Device* device : present)
                deliver(device, ADNCI_MSG_UNSUBSCRIBED);
        });
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    m_callback = nullptr;
    m_queue.clear();
    m_current.clear();
    return 0;
}

}  // namespace bridge
