/*
 * Turns a caught exception into user text: a UserError's own message, an out-of-memory sentence,
 * or an internal-error prefix before the library's text.
 */
#include "base/ErrorText.h"

#include "base/UserError.h"

#include <new>

QString errorText(const std::exception& error) {
    if (const auto* user = dynamic_cast<const UserError*>(&error))
        return user->message();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("内存不足");
    return QStringLiteral("内部错误：") + QString::fromLocal8Bit(error.what());
}

QString unknownErrorText() {
    return QStringLiteral("内部错误：未知的异常");
}
