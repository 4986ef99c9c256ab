#pragma once

// A usbmuxd daemon for tests, with no phone behind it: it serves the plist protocol on a UNIX
// socket, announces the phones a test attaches to every client that listens, lists them on request
// and refuses every connection to a phone. It serves on a thread of its own, so a client blocked in
// a request on any other thread still gets its answer.

#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class FakeUsbmuxd {
  public:
    // One request as a client sent it; DeviceID and PortNumber are set for "Connect".
    struct Request {
        QString type;
        quint32 deviceId = 0;
        quint16 port = 0;
    };

    explicit FakeUsbmuxd(QString socketPath);
    FakeUsbmuxd(const FakeUsbmuxd&) = delete;
    FakeUsbmuxd& operator=(const FakeUsbmuxd&) = delete;
    ~FakeUsbmuxd();

    // Listens on the socket path; false when the socket cannot be made.
    bool start();
    // Goes away like a daemon that quits: every client connection and the socket are closed.
    void stop();
    // The value of USBMUXD_SOCKET_ADDRESS that points at this daemon.
    QString address() const;

    enum class Link { Usb, Network };

    // A phone comes (its serial number is its UDID) or goes, by the daemon's DeviceID.
    void attach(quint32 deviceId, const QString& udid, quint32 productId = 4776, Link link = Link::Usb);
    void detach(quint32 deviceId);

    QList<Request> requests() const;
    // Clients that sent "Listen" and are still connected.
    int listeners() const;

  private:
    struct Phone {
        std::string udid;
        quint32 productId = 0;
        Link link = Link::Usb;
    };
    struct Client {
        std::string input;
        bool listening = false;
    };

    void run();
    void accept();
    // Reads what a client sent and answers every whole message; false when it hung up.
    bool serve(int fd, Client& client);
    void answer(int fd, Client& client, uint32_t tag, const std::string& xml);
    void closeAll();

    const QString m_path;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;

    // Guards everything below; the daemon's thread holds it while it answers, so what a test
    // reads is never half updated.
    mutable std::mutex m_mutex;
    bool m_stop = false;
    std::map<int, Client> m_clients;
    std::map<quint32, Phone> m_phones;
    QList<Request> m_requests;
};
