#pragma once

#include "base/UserError.h"

#include <QString>

#include <atomic>
#include <chrono>

// How the fetch functions talk to a server. The program uses the defaults; tests shorten the timeout.
struct FetchOptions {
    std::chrono::milliseconds timeout{14000};
    // Set from another thread to abandon a transfer in progress (the program is closing).
    const std::atomic_bool* cancel = nullptr;
    // Answers larger than this are refused rather than held in memory.
    qint64 maxBodyBytes = 64 * 1024 * 1024;
};

// A fetch that could not even be attempted: an address that is malformed or not http/https, or a
// client that could not be set up. Network and server failures are results, not this error.
class FetchError : public UserError {
  public:
    using UserError::UserError;
};

// The prefix of every failure text FetchMarkedText returns.
inline constexpr char16_t kFetchErrorPrefix[] = u"{@Error}";

// One HTTP GET with redirections followed. The body is decoded as UTF-8 when utf8 is set, else as
// code page 936. Returns the body when it contains marker, "{@Error}Is not expected to return
// information" when it does not, and "{@Error}" + the client's message when the server or the
// network failed. Throws FetchError for an address that cannot be fetched at all.
QString FetchMarkedText(const QString& url, const QString& marker, bool utf8,
                        const FetchOptions& options = {});

// One HTTP GET; when the body holds "[UpdateInfo]" it is saved unchanged to filePath (through a
// temporary file in the same folder, so a failure never leaves a partial file) and the result is
// true. Every other outcome is false and writes nothing.
bool DownloadMarkedFile(const QString& url, const QString& filePath, const FetchOptions& options = {});
