/*
 * Builds the export's chat list. copyAvatar makes small PNG copies of avatars under avatar/, html
 * and json render the Entry list, and write saves one of the two through SaveTarget. The caller
 * collects entries, including the links copyAvatar returns, before calling write. The page sorts
 * its rows in the browser by each row's data-t, the last message's Unix time, newest first.
 */
#include "export/ExportIndex.h"

#include "export/HtmlEscape.h"
#include "export/JsonText.h"
#include "export/SaveTarget.h"
#include "store/StoreLayout.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace {

constexpr int kAvatarSize = 48;
// In megabytes. It is set only while one avatar decodes, so an oversized image fails to decode
// instead of being read.
constexpr int kAvatarAllocationMb = 64;

// Sorting by a column's data-t attribute; clicking the last time's heading turns the order round.
constexpr char kScript[] = R"(<script>
(function () {
  var head = document.getElementById('last');
  var body = document.getElementById('chats');
  var down = true;
  function sort() {
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var d = Number(b.getAttribute('data-t')) - Number(a.getAttribute('data-t'));
      return down ? d : -d;
    });
    rows.forEach(function (row) { body.appendChild(row); });
    head.textContent = down ? '最后消息 ▼' : '最后消息 ▲';
  }
  head.addEventListener('click', function () { down = !down; sort(); });
  sort();
})();
</script>)";

QString timeText(qint64 seconds) {
    // Unknown times, 0 or below, give an empty cell.
    if (seconds <= 0)
        return QString();
    LocalTimeText time;
    return time.minutes(seconds);
}

}  // namespace

namespace ExportIndex {

QString copyAvatar(const QString& accountPath, const QString& chatHash, const QString& folder) {
    // The hash becomes part of a path and a link, so a name StoreLayout rejects gives no avatar.
    if (!StoreLayout::isSafeName(chatHash))
        return {};
    const QString source = StoreLayout::avatarPath(accountPath, chatHash);
    // The source must be a file whose resolved path stays inside the account.
    if (!QFileInfo(source).isFile() || !StoreLayout::resolvesInsideAccount(accountPath, source))
        return {};
    QImageReader reader(source);
    // The format is taken from the bytes, not from the file name.
    reader.setDecideFormatFromContent(true);
    const int limit = QImageReader::allocationLimit();
    // The limit applies to the whole process, so the earlier value is put back right after read.
    QImageReader::setAllocationLimit(kAvatarAllocationMb);
    const QImage picture = reader.read();
    QImageReader::setAllocationLimit(limit);
    if (picture.isNull())
        return {};
    const QString link = QStringLiteral("avatar/") + chatHash + QStringLiteral(".png");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Fits inside 48x48 with the aspect kept: 200x100 becomes 48x24, and the page's CSS crops it
    // to a square.
    picture.scaled(kAvatarSize, kAvatarSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(&buffer, "PNG");
    // Creates avatar/ before SaveTarget writes into it.
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("avatar")));
    SaveTarget target(QDir(folder).filePath(link));
    target.write(bytes);
    target.commit();
    return link;
}

QString html(const QList<Entry>& entries, const QString& ownerName) {
    QString out;
    out += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>聊天记录");
    if (!ownerName.isEmpty())
        out += QStringLiteral(" - ") + htmlEscaped(ownerName);
    out += QStringLiteral(
        "</title>\n<style>body{font-family:sans-serif;margin:1em}table{border-collapse:collapse}"
        "td,th{padding:4px 10px;border-bottom:1px solid #ddd;text-align:left}th#last{cursor:pointer}"
        "img{width:48px;height:48px;object-fit:cover;border-radius:4px}td.n{text-align:right}"
        "</style></head><body>\n<h1>聊天记录");
    if (!ownerName.isEmpty())
        out += QStringLiteral(" - ") + htmlEscaped(ownerName);
    out += QStringLiteral("</h1>\n<p>共 %1 个聊天</p>\n").arg(entries.size());
    out += QStringLiteral(
        "<table><thead><tr><th></th><th>聊天</th><th>消息数</th><th>第一条消息</th>"
        "<th id=\"last\">最后消息</th></tr></thead>\n<tbody id=\"chats\">\n");
    for (const Entry& entry : entries) {
        // data-t holds the raw last time; 0 for unknown sorts below every real time when the order
        // is descending.
        out += QStringLiteral("<tr data-t=\"%1\"><td>").arg(entry.lastTime);
        if (!entry.avatar.isEmpty())
            out += QStringLiteral("<img src=\"") + htmlEscaped(entry.avatar) + QStringLiteral("\" alt=\"\">");
        out += QStringLiteral("</td><td><a href=\"") + htmlEscaped(entry.link) + QStringLiteral("\">");
        // Falls back to the user name when the display name is empty.
        out += htmlEscaped(entry.displayName.isEmpty() ? entry.userName : entry.displayName);
        out += QStringLiteral("</a></td><td class=\"n\">%1</td><td>").arg(entry.messages);
        out += timeText(entry.firstTime) + QStringLiteral("</td><td>") + timeText(entry.lastTime);
        out += QStringLiteral("</td></tr>\n");
    }
    out += QStringLiteral("</tbody></table>\n");
    out += QString::fromUtf8(kScript);
    out += QStringLiteral("\n</body></html>\n");
    return out;
}

namespace {

QByteArray json(const QList<Entry>& entries, const QString& ownerUserName, const QString& ownerName) {
    QByteArray out = "{\"format\":\"talvik-index\",\"version\":1,\"owner\":{\"user_name\":";
    // An empty owner user name becomes null, but the display name is always written as a string.
    if (ownerUserName.isEmpty())
        out += "null";
    else
        JsonText::appendString(out, ownerUserName);
    out += ",\"display_name\":";
    JsonText::appendString(out, ownerName);
    out += "},\"chats\":[";
    LocalTimeText time;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries.at(i);
        // Each chat goes on its own line, with the comma before all but the first.
        out += i ? ",\n{\"user_name\":" : "\n{\"user_name\":";
        JsonText::appendString(out, entry.userName);
        out += ",\"display_name\":";
        JsonText::appendString(out, entry.displayName);
        out += ",\"messages\":" + QByteArray::number(entry.messages);
        out += ",\"first_time\":";
        // Positive times are written as ISO text; 0 becomes null.
        if (entry.firstTime > 0) {
            out += '"';
            time.appendIso(out, entry.firstTime);
            out += '"';
        } else {
            out += "null";
        }
        out += ",\"last_time\":";
        if (entry.lastTime > 0) {
            out += '"';
            time.appendIso(out, entry.lastTime);
            out += '"';
        } else {
            out += "null";
        }
        out += ",\"file\":";
        JsonText::appendString(out, entry.link);
        out += ",\"avatar\":";
        if (entry.avatar.isEmpty())
            out += "null";
        else
            JsonText::appendString(out, entry.avatar);
        out += '}';
    }
    out += "\n]}\n";
    return out;
}

}  // namespace

QString write(const QString& folder, const QList<Entry>& entries, bool asJson, const QString& ownerUserName,
              const QString& ownerName, const QString& fileName) {
    const QString path = QDir(folder).filePath(fileName);
    SaveTarget target(path);
    // The page is encoded as UTF-8 to match its meta charset.
    target.write(asJson ? json(entries, ownerUserName, ownerName) : html(entries, ownerName).toUtf8());
    target.commit();
    return path;
}

}  // namespace ExportIndex
