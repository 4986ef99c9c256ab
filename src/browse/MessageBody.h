#pragma once

#include <QString>
#include <QVariant>

#include <atomic>

// The text of a stored message value. Newer stores compress some rows with zstd (a
// WCDB_CT_Message column, or a value starting with the zstd magic): plain zstd is unpacked, and a
// row that cannot be read (a dictionary nobody has, damaged data, bytes that are no UTF-8) becomes
// a fixed placeholder, so no raw bytes or replacement characters reach the grid or an export.
namespace MessageBody {

QString unreadableText();  // "[压缩消息，暂无法读取]"

struct Decoded {
    QVariant text;         // the message value to show: text, or null when the value was null
    bool changed = false;  // false: the stored value is shown as it is
    bool unreadable = false;
};

// Cap on an unpacked message; a frame claiming more is treated as unreadable.
inline constexpr qsizetype kMaxUnpackedBytes = 16 * 1024 * 1024;

// The unpacked bytes one chat may still produce (one showing in the window, one export). A few
// hundred bytes of zstd can claim the per-message cap, so without a total a small folder makes
// gigabytes of text; once spent, every further compressed row shows the placeholder. Shared by
// the threads that read the chat's rows.
struct UnpackBudget {
    explicit UnpackBudget(qint64 bytes = kChatBytes) : remaining(bytes) {}
    static constexpr qint64 kChatBytes = 64 * 1024 * 1024;
    std::atomic<qint64> remaining;
};

// message: the Message value (text or blob); compression: the WCDB_CT_Message value, null or
// invalid when the table has no such column. budget: charged with every byte unpacked (even of a
// frame that then turns out unreadable); null for no total.
Decoded decode(const QVariant& message, const QVariant& compression, UnpackBudget* budget = nullptr);

}  // namespace MessageBody
