/*
 * Implements a fake usbmuxd daemon. start binds a UNIX stream socket and a wake pipe, then a
 * thread runs a poll loop over the pipe, the listening socket and every client. Each client's
 * bytes collect in its own buffer; serve cuts them into frames with 16-byte headers, and answer
 * parses the XML plist, records the request and replies. attach and detach run on the test's
 * thread, take the same mutex, update the phone map and push messages to listening clients. stop
 * sets the flag, wakes poll through the pipe, joins the thread and closes everything.
 */
#include "FakeUsbmuxd.h"

#include <plist/plist.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Every frame starts with four little-endian 32-bit words: total length including this header,
// version, message type and tag. The payload follows them.
constexpr uint32_t kHeaderSize = 16;
// The only message type serve accepts; a frame of any other type is recorded as "binary N" and
// refused.
constexpr uint32_t kPlistMessage = 8;
// These go into the "Number" field of a Result reply.
constexpr uint64_t kResultOk = 0;
constexpr uint64_t kResultBadCommand = 1;
constexpr uint64_t kResultConnectionRefused = 3;

// Reads the least significant byte first, so bytes 20 00 00 00 give 32. The caller must have four
// bytes from at onward; serve reads only after kHeaderSize bytes are buffered.
uint32_t readLe32(const std::string& bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Shifts of 0, 8, 16 and 24 emit the low byte first, so 0x11C appends 1C 01 00 00.
void appendLe32(std::string& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Writes a whole message; a client that went away is noticed by the reading side.
void send(int fd, uint32_t tag, plist_t message) {
    // Frees the message after serializing it, so every caller passes a freshly built tree and must
    // not touch it afterwards.
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(message, &xml, &length);
    plist_free(message);
    std::string frame;
    // The length counts the header too: 200 bytes of XML give 216. The version word is always 1.
    appendLe32(frame, kHeaderSize + length);
    appendLe32(frame, 1);
    appendLe32(frame, kPlistMessage);
    appendLe32(frame, tag);
    frame.append(xml, length);
    plist_to_xml_free(xml);
    std::size_t done = 0;
    while (done < frame.size()) {
        // MSG_NOSIGNAL keeps a write to a closed client from raising SIGPIPE. The loop covers
        // partial writes, and on an error or a zero result the rest of the frame is dropped.
        const ssize_t sent = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        done += static_cast<std::size_t>(sent);
    }
}

plist_t result(uint64_t number) {
    plist_t message = plist_new_dict();
    plist_dict_set_item(message, "MessageType", plist_new_string("Result"));
    plist_dict_set_item(message, "Number", plist_new_uint(number));
    return message;
}

// Builds the Attached message. It is pushed to listeners and also used as each entry of a
// ListDevices reply. A network phone carries its type and a 16-byte address, a USB phone its speed
// and type; both carry the UDID as SerialNumber.
plist_t attached(quint32 deviceId, const std::string& udid, quint32 productId, FakeUsbmuxd::Link link) {
    plist_t properties = plist_new_dict();
    if (link == FakeUsbmuxd::Link::Network) {
        plist_dict_set_item(properties, "ConnectionType", plist_new_string("Network"));
        // A socket address as the daemon passes it on: length and family first, then 192.168.0.2.
        const char address[16] = {16, 2, 0, 0, char(192), char(168), 0, 2};
        plist_dict_set_item(properties, "NetworkAddress", plist_new_data(address, sizeof(address)));
    } else {
        plist_dict_set_item(properties, "ConnectionSpeed", plist_new_uint(480000000));
        plist_dict_set_item(properties, "ConnectionType", plist_new_string("USB"));
    }
    plist_dict_set_item(properties, "DeviceID", plist_new_uint(deviceId));
    plist_dict_set_item(properties, "LocationID", plist_new_uint(0));
    plist_dict_set_item(properties, "ProductID", plist_new_uint(productId));
    plist_dict_set_item(properties, "SerialNumber", plist_new_string(udid.c_str()));
    plist_t message = plist_new_dict();
    plist_dict_set_item(message, "DeviceID", plist_new_uint(deviceId));
    plist_dict_set_item(message, "MessageType", plist_new_string("Attached"));
    plist_dict_set_item(message, "Properties", properties);
    return message;
}

plist_t detached(quint32 deviceId) {
    plist_t message = plist_new_dict();
    plist_dict_set_item(message, "DeviceID", plist_new_uint(deviceId));
    plist_dict_set_item(message, "MessageType", plist_new_string("Detached"));
    return message;
}

// Returns an empty QString when the key is missing or is not a string. The C string the call hands
// back is released with std::free once it has been copied.
QString stringItem(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return {};
    char* value = nullptr;
    plist_get_string_val(node, &value);
    const QString text = QString::fromUtf8(value);
    std::free(value);
    return text;
}

// Returns 0 when the key is missing or is not an unsigned integer, so a request without DeviceID
// or PortNumber records 0.
uint64_t uintItem(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    uint64_t value = 0;
    if (node && plist_get_node_type(node) == PLIST_UINT)
        plist_get_uint_val(node, &value);
    return value;
}

}  // namespace

FakeUsbmuxd::FakeUsbmuxd(QString socketPath) : m_path(std::move(socketPath)) {}

// Stopping here means the thread never outlives the object and the socket file is removed.
FakeUsbmuxd::~FakeUsbmuxd() {
    stop();
}

QString FakeUsbmuxd::address() const {
    return QStringLiteral("UNIX:") + m_path;
}

// Refuses a second start while the thread runs. It also refuses a path as long as sun_path or
// longer, so the zero-initialized last byte stays as the terminator.
bool FakeUsbmuxd::start() {
    const QByteArray path = m_path.toLocal8Bit();
    sockaddr_un address{};
    if (m_thread.joinable() || path.size() >= static_cast<int>(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ::unlink(path.constData());
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // If socket, bind, listen or pipe2 fails, control goes to stop. With no thread running, stop
    // only closes what was opened and resets the descriptors to -1.
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listenFd, 16) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        stop();
        return false;
    }
    // Reset before the thread starts, so a start after a stop serves again.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

// The flag is set under the mutex that run takes after each poll, and the byte makes the pipe
// readable. run therefore returns at its next wakeup. The byte is never read, so poll keeps
// returning until the thread has gone.
void FakeUsbmuxd::stop() {
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    // Also runs when no thread was started. Because closeAll resets the descriptors and clears the
    // map, a second stop closes nothing twice.
    std::lock_guard lock(m_mutex);
    closeAll();
}

// The caller holds m_mutex. Besides closing the descriptors, this removes the socket file, but
// only when a listening socket was open.
void FakeUsbmuxd::closeAll() {
    for (auto& [fd, client] : m_clients)
        ::close(fd);
    m_clients.clear();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_path.toLocal8Bit().constData());
    }
    m_listenFd = -1;
    for (int& fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// Adds a phone, or replaces one with the same id; either way every listener gets an Attached
// message with tag 0. The push happens on the caller's thread while the lock is held.
void FakeUsbmuxd::attach(quint32 deviceId, const QString& udid, quint32 productId, Link link) {
    std::lock_guard lock(m_mutex);
    const Phone& phone = m_phones[deviceId] = {udid.toStdString(), productId, link};
    for (auto& [fd, client] : m_clients)
        if (client.listening)
            send(fd, 0, attached(deviceId, phone.udid, phone.productId, phone.link));
}

// An id that is not attached does nothing, so no Detached is sent twice.
void FakeUsbmuxd::detach(quint32 deviceId) {
    std::lock_guard lock(m_mutex);
    if (m_phones.erase(deviceId) == 0)
        return;
    for (auto& [fd, client] : m_clients)
        if (client.listening)
            send(fd, 0, detached(deviceId));
}

// Returns a copy taken under the lock, so the test never sees a list that is being appended to.
QList<FakeUsbmuxd::Request> FakeUsbmuxd::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int FakeUsbmuxd::listeners() const {
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto& [fd, client] : m_clients)
        count += client.listening ? 1 : 0;
    return count;
}

// The poll list is rebuilt each round because clients come and go. Index 0 is the wake pipe, 1 the
// listening socket, and 2 onward the clients in map order. The mutex is released during poll so
// attach and detach can run meanwhile.
void FakeUsbmuxd::run() {
    for (;;) {
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [fd, client] : m_clients)
                fds.push_back({fd, POLLIN, 0});
        }
        // An interrupted or failed poll just retries; the -1 timeout blocks until something is
        // ready.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        if (fds[1].revents & POLLIN)
            accept();
        // Any event, a hang-up included, goes to serve, whose failing recv makes it return false.
        // find skips a descriptor that is no longer in the map.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            auto client = m_clients.find(fds[i].fd);
            if (client != m_clients.end() && !serve(client->first, client->second)) {
                ::close(client->first);
                m_clients.erase(client);
            }
        }
    }
}

// A failed accept is ignored. A new client starts with an empty buffer, does not listen yet, and
// is polled from the next round on.
void FakeUsbmuxd::accept() {
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        m_clients.emplace(fd, Client{});
}

// One recv per wakeup, up to 4096 bytes. A frame may span several reads, so bytes wait in
// client.input: with a length of 216 and 100 bytes buffered, the loop breaks and waits.
bool FakeUsbmuxd::serve(int fd, Client& client) {
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got <= 0)
        return false;
    client.input.append(buffer, static_cast<std::size_t>(got));
    while (client.input.size() >= kHeaderSize) {
        const uint32_t length = readLe32(client.input, 0);
        // Shorter than its own header, this cannot be a frame; dropping the client also keeps
        // length - kHeaderSize from wrapping around.
        if (length < kHeaderSize)
            return false;
        if (client.input.size() < length)
            break;
        const uint32_t message = readLe32(client.input, 8);
        const uint32_t tag = readLe32(client.input, 12);
        // The frame is cut from the buffer before it is answered, so several frames from one recv
        // are answered in order.
        const std::string payload = client.input.substr(kHeaderSize, length - kHeaderSize);
        client.input.erase(0, length);
        if (message != kPlistMessage) {
            // The binary protocol of old daemons is not spoken here.
            m_requests.append({QStringLiteral("binary %1").arg(message)});
            send(fd, tag, result(kResultBadCommand));
            continue;
        }
        answer(fd, client, tag, payload);
    }
    return true;
}

// An unparsable or non-dictionary payload leaves the type empty; it is still recorded and then
// refused as a bad command.
void FakeUsbmuxd::answer(int fd, Client& client, uint32_t tag, const std::string& xml) {
    plist_t request = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &request);
    Request seen;
    if (request && plist_get_node_type(request) == PLIST_DICT) {
        seen.type = stringItem(request, "MessageType");
        seen.deviceId = static_cast<quint32>(uintItem(request, "DeviceID"));
        // The port travels in network byte order inside the number.
        seen.port = ntohs(static_cast<uint16_t>(uintItem(request, "PortNumber")));
    }
    if (request)
        plist_free(request);
    if (seen.type != QLatin1String("Connect"))
        seen.deviceId = 0;
    m_requests.append(seen);

    // Marks the client so later attach and detach calls reach it. The Result for the client's tag
    // goes out before the Attached messages for phones already present.
    if (seen.type == QLatin1String("Listen")) {
        client.listening = true;
        send(fd, tag, result(kResultOk));
        for (const auto& [deviceId, phone] : m_phones)
            send(fd, 0, attached(deviceId, phone.udid, phone.productId, phone.link));
    } else if (seen.type == QLatin1String("ListDevices")) {
        // The reply carries only DeviceList, an array of the same Attached dictionaries, and no
        // MessageType.
        plist_t list = plist_new_array();
        for (const auto& [deviceId, phone] : m_phones)
            plist_array_append_item(list, attached(deviceId, phone.udid, phone.productId, phone.link));
        plist_t reply = plist_new_dict();
        plist_dict_set_item(reply, "DeviceList", list);
        send(fd, tag, reply);
    } else if (seen.type == QLatin1String("ReadBUID")) {
        plist_t reply = plist_new_dict();
        plist_dict_set_item(reply, "BUID", plist_new_string("00000000-0000-0000-0000-000000000000"));
        send(fd, tag, reply);
    } else if (seen.type == QLatin1String("Connect")) {
        // No phone behind the daemon: whatever port is asked for, the phone refuses.
        send(fd, tag, result(kResultConnectionRefused));
    } else {
        // Unknown types land here, including the empty type of an unparsable request.
        send(fd, tag, result(kResultBadCommand));
    }
}
