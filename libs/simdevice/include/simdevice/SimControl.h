#pragma once

// Client side of the simulated phone's control socket: tests, the benchmark and the demo make
// phones arrive and leave and inject faults through it. One command per connection; the answer
// comes after the command took effect, including the delivery of any device event it caused.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace simdevice {

class SimControl {
  public:
    explicit SimControl(std::string folder) : m_folder(std::move(folder)) {}

    // The variable the simulated library reads to find its control folder.
    static const char* environmentVariable() { return "TALVIK_SIMDEVICE_CONTROL"; }

    // Sends one command (fields joined by tabs) and returns the answer line ("ok", a value or
    // "error ..."); an empty text when the library's control socket cannot be reached.
    std::string send(const std::vector<std::string>& fields) const {
        std::string line;
        for (const auto& field : fields) {
            if (!line.empty())
                line += '\t';
            line += field;
        }
        line += '\n';
        const std::string path = m_folder + "/control.sock";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return {};
        path.copy(address.sun_path, path.size());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return {};
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                std::string answer;
                if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
                    char c;
                    while (::read(fd, &c, 1) == 1 && c != '\n')
                        answer += c;
                }
                ::close(fd);
                return answer;
            }
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    bool arrive(const std::string& udid, const std::string& root, bool jailbroken = true) const {
        return send({"arrive", udid, root, jailbroken ? "1" : "0"}) == "ok";
    }
    bool leave(const std::string& udid) const { return send({"leave", udid}) == "ok"; }
    bool set(const std::string& udid, const std::string& key, const std::string& value) const {
        return send({"set", udid, key, value}) == "ok";
    }
    // The entry (for services "AMDeviceStartService:<name>") answers code from now on.
    bool result(const std::string& udid, const std::string& entry, unsigned code) const {
        return send({"result", udid, entry, std::to_string(code)}) == "ok";
    }
    // Reads of a file whose device path ends with pathSuffix fail with code after bytes bytes.
    bool failRead(const std::string& udid, const std::string& pathSuffix, unsigned long long bytes,
                  unsigned code) const {
        return send({"failread", udid, pathSuffix, std::to_string(bytes), std::to_string(code)}) == "ok";
    }
    // The file information of a device path reports this st_size text.
    bool reportSize(const std::string& udid, const std::string& devicePath, const std::string& size) const {
        return send({"size", udid, devicePath, size}) == "ok";
    }
    // A listing of the device folder also yields this name, which no real file carries.
    bool extraEntry(const std::string& udid, const std::string& deviceFolder, const std::string& name) const {
        return send({"extra", udid, deviceFolder, name}) == "ok";
    }
    // The phone leaves right after this many more files are closed.
    bool leaveAfterCloses(const std::string& udid, int closes) const {
        return send({"leaveafter", udid, std::to_string(closes)}) == "ok";
    }
    bool clear(const std::string& udid) const { return send({"clear", udid}) == "ok"; }
    // The entries called for this phone since the last question, comma-separated.
    std::string calls(const std::string& udid) const { return send({"calls", udid}); }
    bool sync() const { return send({"sync"}) == "ok"; }
    bool reset() const { return send({"reset"}) == "ok"; }

  private:
    std::string m_folder;
};

}  // namespace simdevice
