/*
 * Performs one libcurl GET per call, collecting the body in memory under a size cap and
 * remembering the last HTTP status line, and turns the outcome into a Response. get is the shared
 * path: FetchMarkedText turns its failures into prefixed text and decodes the body, while
 * DownloadMarkedFile swallows FetchError and writes the raw body atomically only when it carries
 * the update marker. The cancel flag and the timeout come from FetchOptions and act while the
 * transfer runs.
 */
#include "online/HttpFetch.h"

#include "online/Cp936.h"
#include "online/WebAddress.h"

#include <QByteArray>
#include <QSaveFile>

#include <curl/curl.h>

#include <mutex>

namespace {

const QByteArray kUpdateMarker = QByteArrayLiteral("[UpdateInfo]");

// State the three callbacks share through their user pointer; it lives on get's stack for the
// whole perform call.
struct Transfer {
    QByteArray body;
    QByteArray statusLine;
    qint64 limit = 0;
    const std::atomic_bool* cancel = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // With a limit of 100 bytes and 90 already held, a 20-byte chunk returns 0, curl aborts with a
    // write error, and get reports a failed response.
    if (transfer->body.size() + static_cast<qint64>(bytes) > transfer->limit)
        return 0;  // makes curl fail with a write error
    transfer->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(bytes)).trimmed();
    // After a redirection the last status line is the one that counts.
    if (line.startsWith("HTTP/"))
        transfer->statusLine = line;
    return bytes;
}

// A non-zero return aborts the transfer, so setting the cancel flag ends it at curl's next
// progress call.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(user);
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

// The outcome of one GET: the body on success, else the failure text of the client or the server.
struct Response {
    bool ok = false;
    QByteArray body;
    QString failure;
};

// Runs curl_global_init exactly once for the process, even when several threads fetch at the same
// time.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Throws only when the fetch cannot be attempted, or curl reports out of memory or a failed init;
// every network, timeout or HTTP status failure comes back with ok false and a message.
Response get(const QString& url, const FetchOptions& options) {
    if (!isWebAddress(url))
        throw FetchError(QStringLiteral("Not a web address: ") + url);
    initCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl)
        throw FetchError(QStringLiteral("The HTTP client could not be created"));
    // Frees the easy handle on every exit path, including the throws below.
    struct Cleanup {
        CURL* handle;
        ~Cleanup() { curl_easy_cleanup(handle); }
    } cleanup{curl};

    Transfer transfer;
    transfer.limit = options.maxBodyBytes;
    transfer.cancel = options.cancel;
    // curl fills this with a detailed message on failure; when it stays empty the generic text for
    // the result code is used instead.
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();

    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Only web addresses, also after a redirection: an answer must never make us read a local file.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    // Keeps curl from using signals for timeouts, since get also runs on worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Progress callbacks run only with NOPROGRESS off, so this turns the cancel check on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(curl);
    const QString clientMessage =
        QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code)).trimmed();
    // These two codes mean the client itself could not work, so they are raised as FetchError
    // rather than returned.
    if (code == CURLE_OUT_OF_MEMORY || code == CURLE_FAILED_INIT)
        throw FetchError(clientMessage);
    if (code != CURLE_OK)
        return {false, {}, clientMessage};

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Status 400 and above is a failure even though the transfer succeeded; the number alone is
    // used when no status line with a space was seen.
    if (status >= 400) {
        // "HTTP/1.1 404 Not Found" -> "404 Not Found"
        const qsizetype space = transfer.statusLine.indexOf(' ');
        QString reason = space > 0 ? QString::fromLatin1(transfer.statusLine.mid(space + 1)) : QString();
        if (reason.isEmpty())
            reason = QString::number(status);
        return {false, {}, reason};
    }
    return {true, std::move(transfer.body), {}};
}

}  // namespace

// FetchError from get is not caught here and reaches the caller.
QString FetchMarkedText(const QString& url, const QString& marker, bool utf8, const FetchOptions& options) {
    const Response response = get(url, options);
    const QString prefix = QString::fromUtf16(kFetchErrorPrefix);
    if (!response.ok)
        return prefix + response.failure;
    // The marker is searched in the decoded text, so it must be given as it reads after decoding.
    const QString text = utf8 ? QString::fromUtf8(response.body) : decodeCp936(response.body);
    if (!text.contains(marker))
        return prefix + QStringLiteral("Is not expected to return information");
    return text;
}

// Unlike FetchMarkedText this never throws FetchError: an address that cannot be fetched just
// gives false.
bool DownloadMarkedFile(const QString& url, const QString& filePath, const FetchOptions& options) {
    Response response;
    try {
        response = get(url, options);
    } catch (const FetchError&) {
        return false;
    }
    // The marker is looked for in the raw bytes: read through a double-byte code page, a picture's
    // last byte could swallow the "[" of a marker appended to it.
    if (!response.ok || !response.body.contains(kUpdateMarker))
        return false;
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write discards the temporary file, so the target keeps its earlier content.
    if (file.write(response.body) != response.body.size()) {
        file.cancelWriting();
        return false;
    }
    // commit moves the temporary file over the target and returns false if that fails.
    return file.commit();
}
