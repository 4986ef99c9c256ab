#pragma once

#include <QString>
#include <stdexcept>

// An error of the device layer or of a stream, carrying the text the transfer log shows.
class DeviceError : public std::runtime_error {
  public:
    explicit DeviceError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

  private:
    QString m_message;
};
