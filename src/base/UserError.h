#pragma once

#include <QString>
#include <stdexcept>

// An error whose text the user must see; the general error handler shows it in an error box.
class UserError : public std::runtime_error {
  public:
    explicit UserError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

  private:
    QString m_message;
};
