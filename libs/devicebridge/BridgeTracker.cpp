#include "BridgeState.h"

namespace bridge {

Tracker& Tracker::instance() {
    static Tracker tracker;
    return tracker;
}

void Tracker::cut(Device& device) {
    for (const auto& connection : device.connections) {
        std::lock_guard lock(connection->mutex);
        if (connection->afc) {
            afc_client_free(connection->afc);
            connection->afc = nullptr;
        }
    }
}

void Tracker::onEvent(const usbmuxd_event_t* event, void* user) {
    // Runs on libusbmuxd's monitor thread while it holds its lock: copy and return at once. Only
    // USB phones count: a phone also seen over the network must not arrive or leave twice.
    auto* tracker = static_cast<Tracker*>(user);
    if (!event || !event->device.udid[0] || event->device.conn_type != CONNECTION_TYPE_USB)
        return;
    const std::string udid = event->device.udid;
    const uint32_t productId = event->device.product_id;
    {
        std::lock_guard lock(tracker->m_mutex);
        if (tracker->m_ending)
            return;
        if (event->event == UE_DEVICE_ADD)
            tracker->m_queue.push_back([tracker, udid, productId] { tracker->arrived(udid, productId); });
        else if (event->event == UE_DEVICE_REMOVE)
            tracker->m_queue.push_back([tracker, udid] { tracker->left(udid); });
        // UE_DEVICE_PAIRED (3) is not the end of a subscription; nothing to report.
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

void Tracker::arrived(const std::string& udid, uint32_t productId) {
    Device* device = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto id = m_ids.find(udid);
        if (id == m_ids.end())
            id = m_ids.emplace(udid, static_cast<uint32_t>(m_ids.size() + 1)).first;
        auto created = std::make_unique<Device>();
        created->udid = udid;
        created->head.device_id = id->second;
        // From the event itself: asking the daemon later finds nothing once the phone has gone
        // again, and the same phone would come back under another key.
        created->head.product_id = productId;
        device = created.get();
        m_devices.push_back(std::move(created));
        auto previous = m_current.find(udid);
        if (previous != m_current.end()) {
            std::lock_guard deviceLock(previous->second->mutex);
            previous->second->gone = true;
        }
        m_current[udid] = device;
    }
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
            return 1;  // one subscription at a time, as the program uses it
        m_callback = callback;
        m_stop = false;
        m_ending = false;
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    // Phones already known to libusbmuxd are reported from inside this call, on this thread.
    usbmuxd_subscription_context_t context = nullptr;
    const int result = usbmuxd_events_subscribe(&context, &Tracker::onEvent, this);
    if (result != 0) {
        unsubscribe(nullptr);
        return 0xE8000000u | static_cast<uint32_t>(result < 0 ? -result : result);
    }
    {
        std::lock_guard lock(m_mutex);
        m_context = context;
    }
    *out = reinterpret_cast<am_device_notification*>(this);
    return 0;
}

uint32_t Tracker::unsubscribe(am_device_notification*) {
    usbmuxd_subscription_context_t context = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
        context = m_context;
        m_context = nullptr;
    }
    // libusbmuxd reports every phone still present as removed from inside this call; those are
    // dropped (m_ending), since the phones did not leave. No event comes once it returns.
    if (context)
        usbmuxd_events_unsubscribe(context);
    {
        std::lock_guard lock(m_mutex);
        if (!m_callback && !m_thread.joinable()) {
            m_ending = false;
            return 0;
        }
        // libusbmuxd has no message for the end of a subscription: announce it for every phone
        // present once what was queued before has been delivered, then stop.
        m_queue.push_back([this] {
            std::vector<Device*> present;
            {
                std::lock_guard lock(m_mutex);
                for (auto& [udid, device] : m_current)
                    present.push_back(device);
            }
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
    m_ending = false;
    return 0;
}

}  // namespace bridge
