#pragma once

#include <QString>
#include <stdexcept>

// The one error base: an error whose text the user may see. Every layer's error derives from it
// (DatabaseError carries SQLite's own text, DeviceError the transfer log's, FetchError the fetch's),
// so a handler catches UserError once and shows errorText() of it (base/ErrorText.h).
class UserError : public std::runtime_error {
  public:
    explicit UserError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

  private:
    QString m_message;
};
