#pragma once

#include <httplib.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

// An HTTP server on 127.0.0.1 at a free port for the length of a test. It records the path and
// query of every request and can hold an answer back until released, to stand for a server that
// never answers.
class LocalServer {
  public:
    LocalServer() {
        m_server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard lock(m_mutex);
            QString target = QString::fromStdString(request.path);
            if (!request.params.empty()) {
                QStringList query;
                for (const auto& [key, value] : request.params)
                    query.append(value.empty() ? QString::fromStdString(key)
                                               : QString::fromStdString(key + "=" + value));
                target += "?" + query.join('&');
            }
            m_targets.append(target);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 500 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~LocalServer() {
        release();
        m_server.stop();
        m_thread.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    int port() const { return m_port; }
    QString url(const QString& pathAndQuery) const {
        return QString("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery);
    }

    // Answers GET path with the bytes given; serving the same path again replaces its answer.
    void serve(const std::string& path, const QByteArray& body,
               const char* type = "application/octet-stream") {
        {
            std::lock_guard lock(m_mutex);
            const bool known = m_bodies.count(path) > 0;
            m_bodies[path] = {body.toStdString(), type};
            if (known)
                return;
        }
        m_server.Get(path, [this, path](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            const auto& [bytes, type] = m_bodies.at(path);
            response.set_content(bytes, type.c_str());
        });
    }

    // Answers GET path with body only once released (or after a long while), to stand for a
    // server that accepts the connection and then stays silent.
    void serveHeld(const std::string& path, const QByteArray& body) {
        const std::string bytes = body.toStdString();
        m_server.Get(path, [this, bytes](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            m_released.wait_for(lock, std::chrono::seconds(8), [this] { return m_open; });
            response.set_content(bytes, "application/octet-stream");
        });
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_released.notify_all();
    }

    QStringList targets() const {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }

    httplib::Server& server() { return m_server; }

  private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
    QStringList m_targets;
    std::map<std::string, std::pair<std::string, std::string>> m_bodies;
};
