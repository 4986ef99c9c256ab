/*
 * Simulates attached phones for the device library: it keeps phones, their handles and the
 * notification subscribers, and is driven by text commands read from a Unix socket in the folder
 * named by an environment variable. Subscriber callbacks run one at a time on a single notifier
 * thread, in the order they were queued. `mutex` guards phones, handles and subscribers, while
 * `m_queueMutex` guards the notification queue. The control socket is opened by the first
 * `subscribe` that finds the folder variable set.
 */
#include "SimWorld.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

namespace sim {

// A function-local static, so the world is built on first use and torn down at program exit by the
// destructor below.
World& World::instance() {
    static World world;
    return world;
}

// The order matters: the notifier is stopped first and still runs whatever is queued, then
// shutdown is meant to make the blocked accept4 in controlLoop return an error so its thread can
// be joined, and only then is the descriptor closed and the socket file removed.
World::~World() {
    {
        std::lock_guard lock(m_queueMutex);
        m_stop = true;
    }
    m_queueChanged.notify_all();
    if (m_notifier.joinable())
        m_notifier.join();
    if (m_listenFd >= 0)
        ::shutdown(m_listenFd, SHUT_RDWR);
    if (m_control.joinable())
        m_control.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (!m_socketPath.empty())
        ::unlink(m_socketPath.c_str());
}

// The world owns every object it keeps; the returned pointer stays valid as the vector grows,
// because the vector moves only the unique_ptrs and not their targets.
Service* World::keep(std::unique_ptr<Service> service) {
    m_services.push_back(std::move(service));
    return m_services.back().get();
}

Connection* World::keep(std::unique_ptr<Connection> connection) {
    m_connections.push_back(std::move(connection));
    return m_connections.back().get();
}

Connection::~Connection() {
    for (auto& [reference, file] : files)
        ::close(file.fd);
}

Phone* World::findPhone(const std::string& udid) {
    for (auto& phone : m_phones)
        if (phone->udid == udid)
            return phone.get();
    return nullptr;
}

// Finds the phone or creates it. `command` and `startControl` call this while holding `mutex`.
Phone* World::phone(const std::string& udid) {
    if (Phone* found = findPhone(udid))
        return found;
    auto phone = std::make_unique<Phone>();
    phone->udid = udid;
    m_phones.push_back(std::move(phone));
    return m_phones.back().get();
}

// Device ids are given per udid and never reset: the first udid gets 1 and the next gets 2. A
// phone that arrives again, even after `reset`, keeps its id but gets a fresh handle.
Handle* World::newHandle(Phone* phone) {
    auto handle = std::make_unique<Handle>();
    handle->phone = phone;
    auto id = m_ids.find(phone->udid);
    if (id == m_ids.end())
        id = m_ids.emplace(phone->udid, static_cast<uint32_t>(m_ids.size() + 1)).first;
    handle->head.device_id = id->second;
    handle->head.product_id = 0x12A0;
    m_handles.push_back(std::move(handle));
    return m_handles.back().get();
}

void World::record(Handle* handle, const char* entry) {
    if (!handle || !handle->phone)
        return;
    // Tests ask soon after the calls they check; a long copy must not grow the record forever.
    std::vector<std::string>& calls = handle->phone->calls;
    // The record is trimmed in halves: at 4096 entries the oldest 2048 are dropped, so it always
    // holds between 2049 and 4096 calls after the append.
    if (calls.size() >= 4096)
        calls.erase(calls.begin(), calls.begin() + 2048);
    calls.emplace_back(entry);
}

// The call is recorded even when nothing is forced. The function returns true and fills `result`
// only when a `result` command set a value under this exact entry name.
bool World::forced(Handle* handle, const char* entry, uint32_t& result) {
    record(handle, entry);
    if (!handle || !handle->phone)
        return false;
    auto it = handle->phone->forcedResults.find(entry);
    if (it == handle->phone->forcedResults.end())
        return false;
    result = it->second;
    return true;
}

// With `wait`, the queued lambda captures `work` and `done` by reference, which holds only because
// this frame blocks on `finished` until the lambda has run. Without `wait`, `work` is moved in and
// the caller returns at once.
void World::notify(std::function<void()> work, bool wait) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
        std::lock_guard lock(m_queueMutex);
        if (!m_notifier.joinable())
            m_notifier = std::thread([this] { notificationLoop(); });
        if (wait) {
            m_queue.push_back([&work, &done] {
                work();
                done.set_value();
            });
        } else {
            m_queue.push_back(std::move(work));
        }
    }
    m_queueChanged.notify_all();
    if (wait)
        finished.wait();
}

// The queue is first in, first out, so this returns only after everything queued before it has
// run.
void World::drain() {
    notify([] {}, true);
}

// The queue lock is held except while work runs, so a callback can queue further notifications.
// Once `m_stop` is set, the loop still runs the remaining work and returns only when the queue is
// empty.
void World::notificationLoop() {
    std::unique_lock lock(m_queueMutex);
    for (;;) {
        m_queueChanged.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        std::function<void()> work = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

// The non-null callbacks are copied under `mutex` and called outside it, so a callback may
// subscribe without deadlocking. Slots cleared by `unsubscribe` are skipped.
void World::deliver(Handle* handle, uint32_t msg) {
    std::vector<am_device_notification_callback> subscribers;
    {
        std::lock_guard lock(mutex);
        for (auto callback : m_subscribers)
            if (callback)
                subscribers.push_back(callback);
    }
    for (auto callback : subscribers) {
        am_device_notification_callback_info info{&handle->head, msg};
        callback(&info);
    }
}

void World::subscribe(am_device_notification_callback callback, am_device_notification** out) {
    // A library loaded before the control folder was known starts its control now.
    startControl();
    std::vector<Handle*> present;
    {
        std::lock_guard lock(mutex);
        m_subscribers.push_back(callback);
        *out = reinterpret_cast<am_device_notification*>(static_cast<uintptr_t>(m_subscribers.size()));
        for (auto& phone : m_phones)
            if (phone->present && phone->current)
                present.push_back(phone->current);
    }
    // Phones already plugged in are reported shortly after, as a real library does.
    for (Handle* handle : present) {
        // This is not waited on, so `subscribe` returns before the subscriber hears of the phones
        // already present.
        notify(
            [callback, handle] {
                am_device_notification_callback_info info{&handle->head, ADNCI_MSG_CONNECTED};
                callback(&info);
            },
            false);
    }
}

void World::unsubscribe(am_device_notification* notification) {
    const auto index = reinterpret_cast<uintptr_t>(notification);
    am_device_notification_callback callback = nullptr;
    std::vector<Handle*> present;
    {
        std::lock_guard lock(mutex);
        // A token of 0, one out of range or one already cleared returns without announcing
        // anything.
        if (index == 0 || index > m_subscribers.size())
            return;
        callback = m_subscribers[index - 1];
        m_subscribers[index - 1] = nullptr;
        for (auto& phone : m_phones)
            if (phone->present && phone->current)
                present.push_back(phone->current);
    }
    if (!callback)
        return;
    // The end of the subscription is announced for every phone still plugged in, and nothing
    // reaches the subscriber after this returns.
    notify(
        [callback, present] {
            for (Handle* handle : present) {
                am_device_notification_callback_info info{&handle->head, ADNCI_MSG_UNSUBSCRIBED};
                callback(&info);
            }
        },
        true);
}

// A phone that arrives while already present has its old handle marked gone and gets a new one.
// The wait means the command reply is sent only after every subscriber has seen the connection.
std::string World::arrive(Phone* phone) {
    Handle* handle = nullptr;
    {
        std::lock_guard lock(mutex);
        if (phone->present && phone->current)
            phone->current->gone = true;
        phone->present = true;
        handle = newHandle(phone);
        phone->current = handle;
    }
    notify([this, handle] { deliver(handle, ADNCI_MSG_CONNECTED); }, true);
    return "ok";
}

// The handle stays as `phone->current`, only marked gone. Leaving a phone that is not present is
// an error and sends nothing.
std::string World::leave(Phone* phone) {
    Handle* handle = nullptr;
    {
        std::lock_guard lock(mutex);
        if (!phone->present)
            return "error not present";
        phone->present = false;
        handle = phone->current;
        handle->gone = true;
        handle->connected = false;
        handle->session = false;
    }
    notify([this, handle] { deliver(handle, ADNCI_MSG_DISCONNECTED); }, true);
    return "ok";
}

namespace {
// For example, {"a","b"} gives "a,b", and an empty list gives "".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty())
            text += ',';
        text += item;
    }
    return text;
}
}  // namespace

// Fields are the tab-split command line: the name first, then the phone udid. Only `arrive`
// creates an unknown phone. A known command with too few fields falls through to the
// unknown-command error; for example, `set` with three fields returns "error unknown command set".
std::string World::command(const std::vector<std::string>& f) {
    if (f.empty())
        return "error empty command";
    const std::string& name = f[0];
    if (name == "sync") {
        drain();
        return "ok";
    }
    if (name == "reset") {
        std::lock_guard lock(mutex);
        for (auto& phone : m_phones) {
            if (phone->current)
                phone->current->gone = true;
            phone->present = false;
        }
        // Handles issued earlier still point at their phones, so those are kept, only forgotten.
        for (auto& phone : m_phones)
            m_retired.push_back(std::move(phone));
        // No disconnection is delivered for the forgotten phones. A later `arrive` of the same
        // udid builds a new Phone, which keeps its old device id.
        m_phones.clear();
        return "ok";
    }
    if (f.size() < 2)
        return "error missing phone";
    Phone* target = nullptr;
    {
        std::lock_guard lock(mutex);
        target = name == "arrive" ? phone(f[1]) : findPhone(f[1]);
        if (!target)
            return "error unknown phone";
        if (name == "arrive") {
            if (f.size() < 4)
                return "error arrive needs udid, root and jailbroken";
            target->root = f[2];
            target->jailbroken = f[3] == "1";
        } else if (name == "set" && f.size() >= 4) {
            target->values[f[2]] = f[3];
            return "ok";
        } else if (name == "result" && f.size() >= 4) {
            // Base 0 lets both "16" and "0x10" give 16.
            target->forcedResults[f[2]] = static_cast<uint32_t>(std::strtoul(f[3].c_str(), nullptr, 0));
            return "ok";
        } else if (name == "clear") {
            target->forcedResults.clear();
            target->failReadPath.clear();
            target->leaveAfterCloses = -1;
            target->reportedSizes.clear();
            target->extras.clear();
            return "ok";
        } else if (name == "failread" && f.size() >= 5) {
            target->failReadPath = f[2];
            target->failReadAfter = std::strtoull(f[3].c_str(), nullptr, 0);
            target->failReadCode = static_cast<uint32_t>(std::strtoul(f[4].c_str(), nullptr, 0));
            return "ok";
        } else if (name == "size" && f.size() >= 4) {
            target->reportedSizes[f[2]] = f[3];
            return "ok";
        } else if (name == "extra" && f.size() >= 4) {
            target->extras[f[2]].push_back(f[3]);
            return "ok";
        } else if (name == "leaveafter" && f.size() >= 3) {
            // atoi turns text that is not a number into 0.
            target->leaveAfterCloses = std::atoi(f[2].c_str());
            return "ok";
        } else if (name == "calls") {
            // Reading the calls also clears them, so each query returns only the calls made since
            // the previous one.
            std::string text = joined(target->calls);
            target->calls.clear();
            return text;
        } else if (name != "leave") {
            return "error unknown command " + name;
        }
    }
    // These run after the lock is released, because `arrive` and `leave` lock `mutex` themselves
    // and then wait on the notifier.
    return name == "arrive" ? arrive(target) : leave(target);
}

void World::startControl() {
    std::lock_guard lock(m_controlMutex);
    // Sets up at most once: later calls return once a thread or socket exists. When the variable
    // is unset or empty, nothing happens and a later `subscribe` tries again.
    if (m_control.joinable() || m_listenFd >= 0)
        return;
    const char* folder = std::getenv("TALVIK_SIMDEVICE_CONTROL");
    if (!folder || !*folder)
        return;
    // Phones listed in the start file are plugged in from the beginning (the demo uses this).
    std::ifstream start(std::string(folder) + "/phones.txt");
    std::string line;
    // Each line is tab-separated as "arrive", udid, root and jailbroken flag, and other lines are
    // ignored; a missing file yields no lines. No notification is queued here, because `subscribe`
    // reports the present phones itself.
    while (std::getline(start, line)) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, '\t'))
            fields.push_back(field);
        if (fields.size() >= 4 && fields[0] == "arrive") {
            std::lock_guard worldLock(mutex);
            Phone* p = phone(fields[1]);
            p->root = fields[2];
            p->jailbroken = fields[3] == "1";
            p->present = true;
            p->current = newHandle(p);
        }
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    m_socketPath = std::string(folder) + "/control.sock";
    // `sun_path` must also hold the terminating null, hence `>=`.
    if (m_socketPath.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    ::unlink(m_socketPath.c_str());
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 4) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return;
    }
    m_control = std::thread([this] { controlLoop(); });
}

// Clients are served one at a time, each until it closes or a write fails. Every
// newline-terminated line is one command answered by one reply line, and a partial line waits in
// `buffer` for more bytes.
void World::controlLoop() {
    for (;;) {
        const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::string buffer;
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(client, chunk, sizeof chunk);
            if (got <= 0)
                break;
            buffer.append(chunk, static_cast<size_t>(got));
            std::size_t end;
            while ((end = buffer.find('\n')) != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                std::vector<std::string> fields;
                std::size_t start = 0;
                for (;;) {
                    const std::size_t tab = line.find('\t', start);
                    // When no tab remains, `tab - start` is huge and substr takes the rest of the
                    // line, so "leave\tA" gives {"leave","A"}.
                    fields.push_back(line.substr(start, tab - start));
                    if (tab == std::string::npos)
                        break;
                    start = tab + 1;
                }
                const std::string reply = command(fields) + "\n";
                if (::write(client, reply.data(), reply.size()) < 0)
                    break;
            }
        }
        ::close(client);
    }
}

}  // namespace sim
