/*
 * Exports the chosen chats of one account into a folder, one set of files per chat, and keeps a
 * manifest so that a later run can add to the folder instead of rewriting it. run locks the
 * folder, and startManifest either checks the manifest for an update or starts a fresh one. run
 * then picks the chats with messages in range, gives each a base name and hands them one by one to
 * exportOne. exportOne either lets the exporter update pages or calls writeChat. Progress, written
 * files, failures and notes reach the caller through the Hooks that run stores. A stop ends the
 * loop, but the index and the manifest are still written for the chats that finished.
 */
#include "export/AccountExport.h"

#include "base/ErrorText.h"
#include "base/StopToken.h"
#include "base/UserError.h"
#include "export/ArchiveWriter.h"
#include "export/ChatFileNames.h"
#include "export/ExportIndex.h"
#include "export/PageLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

#include <algorithm>

namespace {

// Names the export itself uses in the folder; a chat never gets one of them.
bool reservedName(const QString& lowerName) {
    // Callers pass the name already lowercased, so "Index" or "AVATAR" is caught too; baseNames
    // then adds a numeric suffix.
    return lowerName == QLatin1String("index") || lowerName == QLatin1String("avatar");
}

// Gives paths relative to the export folder; this is the form in which file lists and stamps are
// kept in the manifest.
QString relative(const QString& folder, const QString& path) {
    return QDir(folder).relativeFilePath(path);
}

}  // namespace

// The folder is made absolute once, so every later filePath and relative call works from the same
// base.
AccountExport::AccountExport(ChatExport& exporter, QString folder, Options options)
    : m_exporter(exporter), m_folder(QDir(folder).absolutePath()), m_options(std::move(options)) {}

// The result is stored in the manifest and must match exactly on update. For example, Pages with
// paging on, 500 per page and style 2 gives "per-page=500;style=2"; with paging off the count is
// written as 0; the Grid family gives an empty string.
QString AccountExport::optionsText(ChatExport::Format format, const ChatExport::PageOptions& pages) {
    switch (ExportFormats::family(format)) {
        case ExportFormats::Family::Pages:
            return QStringLiteral("per-page=%1;style=%2")
                .arg(pages.paging ? pages.perPage : 0)
                .arg(pages.style);
        case ExportFormats::Family::Archive:
            return pages.media ? QStringLiteral("media") : QStringLiteral("no-media");
        case ExportFormats::Family::Grid:
            break;
    }
    return QString();
}

// The hooks are kept for report and exportOne, and progress is reset so that a repeated run counts
// from zero.
AccountExport::Result AccountExport::run(const Hooks& hooks) {
    m_hooks = hooks;
    m_progress = {};
    if (!QDir().mkpath(m_folder))
        throw UserError(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(m_folder)));
    QLockFile lock(QDir(m_folder).filePath(ExportManifest::lockName()));
    // A long export must not look stale to a second process; a dead process's lock is taken over.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(m_options.lockWaitMs))
        throw UserError(QStringLiteral("另一个 Talvik 正在导出到文件夹 %1，请等它结束后再试")
                            .arg(QDir::toNativeSeparators(m_folder)));

    ExportManifest manifest = startManifest();
    const QList<ChatExport::Chat> chats = chosenChats();
    const QStringList names = baseNames(chats, manifest);

    // Only messages beyond what the manifest recorded are counted: a chat with 120 in range and
    // 100 recorded adds 20. On a fresh export the manifest was cleared, so every message counts,
    // and max keeps a chat with fewer than recorded from lowering the total.
    m_progress.chatsTotal = int(chats.size());
    for (const ChatExport::Chat& chat : chats) {
        const auto known = manifest.chats.constFind(chat.userName);
        const qint64 before = known == manifest.chats.cend() ? 0 : known->messages;
        m_progress.messagesTotal += std::max<qint64>(0, chat.messages - before);
    }

    Result result;
    // exportOne returns false only on a stop; a failed chat still advances chatsDone, so the loop
    // goes on to the next chat.
    for (qsizetype i = 0; i < chats.size(); ++i) {
        if (cancelled() || !exportOne(chats.at(i), names.at(i), manifest, result)) {
            result.cancelled = true;
            break;
        }
        m_progress.chatsDone = int(i) + 1;
        report();
    }

    if (m_options.index)
        writeIndex(manifest, result);
    manifest.write(m_folder);
    return result;
}

ExportManifest AccountExport::startManifest() {
    const QString format = ExportFormats::name(m_options.format);
    QString optionsText = AccountExport::optionsText(m_options.format, m_options.pages);
    // A date range shapes the files too: an update must use the same one.
    const DateRange& dates = m_exporter.dateRange();
    if (!dates.isEmpty())
        optionsText += QStringLiteral(";from=%1;to=%2")
                           .arg(dates.from().toString(Qt::ISODate), dates.to().toString(Qt::ISODate));
    // cleanPath drops a trailing separator first, so fileName yields the last folder name instead
    // of an empty string.
    const QString account = QFileInfo(QDir::cleanPath(m_exporter.accountPath())).fileName();
    ExportManifest manifest;
    // read reports whether the folder already held a manifest; its contents only matter when
    // updating.
    const bool hadManifest = manifest.read(m_folder);
    // Mixing formats, options or accounts in one folder is refused before any file is touched.
    if (m_options.update && hadManifest) {
        if (manifest.format != format || manifest.options != optionsText)
            throw UserError(
                QStringLiteral("文件夹 %1 里的导出是 %2 格式（%3），与这次选择的 %4 格式（%5）不同。"
                               "请选择相同的格式和选项，或换一个文件夹。")
                    .arg(QDir::toNativeSeparators(m_folder), manifest.format, manifest.options, format,
                         optionsText));
        if (manifest.account != account)
            throw UserError(QStringLiteral("文件夹 %1 里的导出属于另一个帐号（%2），不能用这个帐号更新")
                                .arg(QDir::toNativeSeparators(m_folder), manifest.account));
    }
    // An update into a folder without a manifest is handled as a fresh export.
    if (!m_options.update || !hadManifest) {
        // A fresh export: what an earlier manifest listed is written again.
        manifest.chats.clear();
        manifest.format = format;
        manifest.options = optionsText;
        manifest.account = account;
    }
    return manifest;
}

QList<ChatExport::Chat> AccountExport::chosenChats() {
    QList<ChatExport::Chat> chats;
    // An empty list of user names means every chat is taken.
    const QSet<QString> chosen(m_options.userNames.cbegin(), m_options.userNames.cend());
    for (ChatExport::Chat chat : m_exporter.chats()) {
        if (!chosen.isEmpty() && !chosen.contains(chat.userName))
            continue;
        // The count is replaced by the in-range count, so chats with nothing in range are dropped
        // and later totals and page counts use this number.
        chat.messages = m_exporter.messagesInRange(chat);
        if (chat.messages > 0)
            chats.append(chat);
    }
    return chats;
}

// Returns one name per chat, in the same order as chats, which run indexes by position.
QStringList AccountExport::baseNames(const QList<ChatExport::Chat>& chats,
                                     const ExportManifest& manifest) const {
    QList<ChatRef> refs;
    for (const ChatExport::Chat& chat : chats)
        refs.append(chat.ref);
    const QStringList assigned = ChatFileNames::assign(refs);
    QSet<QString> taken;
    // Names are compared lowercased, so names differing only in case count as taken.
    for (const ExportManifest::Chat& known : std::as_const(manifest.chats))
        taken.insert(known.baseName.toLower());
    QStringList names;
    for (qsizetype i = 0; i < chats.size(); ++i) {
        const auto known = manifest.chats.constFind(chats.at(i).userName);
        if (!m_options.baseName.isEmpty()) {
            // The name the user chose: the files of another chat are never written over, and a
            // chat the folder holds under another name is not split into two sets of files.
            if (known != manifest.chats.cend() && known->baseName != m_options.baseName)
                throw UserError(QStringLiteral("文件夹 %1 里这个聊天已导出为 %2，请用这个名字更新它")
                                    .arg(QDir::toNativeSeparators(m_folder),
                                         known->baseName + QLatin1Char('.') +
                                             ExportFormats::extension(m_options.format)));
            if (known == manifest.chats.cend() && taken.contains(m_options.baseName.toLower()))
                throw UserError(QStringLiteral("文件夹 %1 里的 %2 属于另一个聊天，请换一个文件名")
                                    .arg(QDir::toNativeSeparators(m_folder), m_options.baseName));
            names.append(m_options.baseName);
            continue;
        }
        // A chat the manifest already knows keeps its earlier name, so an update writes beside its
        // earlier files.
        if (known != manifest.chats.cend()) {
            names.append(known->baseName);
            continue;
        }
        QString name = assigned.at(i);
        const QString stem = name;
        // The suffix is built from the stem each time: "Alice" taken gives "Alice-2", then
        // "Alice-3", never "Alice-2-3".
        for (int n = 2; taken.contains(name.toLower()) || reservedName(name.toLower()); ++n)
            name = stem + QStringLiteral("-") + QString::number(n);
        // Recording the new name keeps two chats of this same run from getting equal names.
        taken.insert(name.toLower());
        names.append(name);
    }
    return names;
}

void AccountExport::report() {
    if (m_hooks.progress)
        m_hooks.progress(m_progress);
}

// Returns false only when stopped; any other exception is counted, passed to the failed hook, and
// the export goes on.
bool AccountExport::exportOne(const ChatExport::Chat& chat, const QString& baseName, ExportManifest& manifest,
                              Result& result) {
    m_progress.currentChat = chat.displayName.isEmpty() ? chat.userName : chat.displayName;
    report();
    const qint64 messagesBefore = m_progress.messagesDone;
    // Starts from what the manifest recorded for the chat, or a default entry when there is none.
    ExportManifest::Chat entry = manifest.chats.value(chat.userName);
    const bool updating = m_options.update && manifest.chats.contains(chat.userName);
    entry.baseName = baseName;
    entry.displayName = chat.displayName;

    ChatExport::PageOptions options = m_options.pages;
    // The exporter calls this as rows are written; its return value is the stop request, and
    // progress counts on from where this chat began.
    options.rowsDone = [&](qint64 rows) {
        m_progress.messagesDone = messagesBefore + rows;
        report();
        return cancelled();
    };
    const bool pages = m_options.format == ChatExport::Format::Pages;
    try {
        // Page exports being updated are rewritten by the exporter itself; every other case goes
        // through writeChat.
        const QStringList files = updating && pages
                                      ? m_exporter.updatePages(chat.userName, m_folder, entry, options)
                                      : writeChat(chat, entry, updating, options);
        // The manifest changes only after the chat was written without error.
        manifest.chats.insert(chat.userName, entry);
        if (m_hooks.written && !files.isEmpty())
            m_hooks.written(files);
        result.written += files;
        result.messages += m_exporter.written().rows;
        ++result.chats;
    } catch (const JobStopped&) {
        // The pages of a chat cut short go, so that what stays is whole; an update's pages
        // were only rewritten whole and stay as they are.
        if (pages && !updating) {
            // The page count comes from the in-range message count; numbered page files are
            // removed only when paging produced more than one page.
            const int count = PageLayout::pageCount(int(chat.messages), options.perPage, options.paging);
            QFile::remove(QDir(m_folder).filePath(entry.baseName + QStringLiteral(".html")));
            for (int page = 1; count > 1 && page <= count; ++page)
                QFile::remove(QDir(m_folder).filePath(PageLayout::pageFileName(entry.baseName, page)));
        }
        return false;
    } catch (const std::exception& error) {
        ++result.failed;
        if (m_hooks.failed)
            m_hooks.failed(chat.userName, errorText(error));
    }
    // Progress is taken from the exporter's row count also after a failure, so the total moves on
    // past this chat.
    m_progress.messagesDone = messagesBefore + m_exporter.written().rows;
    return true;
}

QStringList AccountExport::writeChat(const ChatExport::Chat& chat, ExportManifest::Chat& entry, bool updating,
                                     ChatExport::PageOptions options) {
    const QString extension = ExportFormats::extension(m_options.format);
    const bool archive = ExportFormats::family(m_options.format) == ExportFormats::Family::Archive;
    QString target = QDir(m_folder).filePath(entry.baseName + QLatin1Char('.') + extension);
    // An update writes only messages after the recorded last time and local id into a new part.
    // Parts are numbered after the recorded files, skipping any file already present; for example,
    // one recorded file gives "name.2.ext", or "name.3.ext" if that exists.
    if (updating) {
        // Media missing before and there now are copied beside the earlier files.
        if (archive)
            m_exporter.copyAppearedMedia(chat.userName, m_folder, entry, options);
        // The new messages go into a file of their own; nothing written before changes.
        options.afterTime = entry.lastTime;
        options.afterLocalId = entry.lastLocalId;
        int part = int(entry.files.size()) + 1;
        auto partName = [&](int n) {
            return QDir(m_folder).filePath(entry.baseName + QLatin1Char('.') + QString::number(n) +
                                           QLatin1Char('.') + extension);
        };
        while (QFileInfo::exists(partName(part)))
            ++part;
        options.part = part;
        options.mediaStamp = entry.mediaStamp;
        target = partName(part);
    }
    const QStringList files = m_exporter.exportChat(chat.userName, m_options.format, target, options);
    // With nothing written the entry is left as it was; the caller still stores it in the
    // manifest.
    if (files.isEmpty())
        return files;
    const ChatExport::Written& written = m_exporter.written();
    if (!updating) {
        // A fresh export forgets what an earlier one recorded for the chat.
        ExportManifest::Chat fresh;
        fresh.baseName = entry.baseName;
        fresh.displayName = entry.displayName;
        entry = fresh;
    }
    // firstTime is set only for a chat with no earlier messages, so an update keeps the first
    // export's start.
    if (entry.messages == 0)
        entry.firstTime = written.firstTime;
    // The first media stamp is kept; updates pass it back through options.mediaStamp.
    if (entry.mediaStamp.isEmpty())
        entry.mediaStamp = written.mediaStamp;
    entry.messages += written.rows;
    entry.lastTime = written.lastTime;
    entry.lastLocalId = written.lastLocalId;
    entry.missing.append(written.missing);
    for (const QString& file : files)
        entry.files.append(relative(m_folder, file));
    if (m_options.format == ChatExport::Format::Pages) {
        entry.pages = int(files.size());
        // For example, 1250 rows over 3 pages of 500 leaves 1250 - 1000 = 250 rows on the last
        // page.
        entry.rowsOnLastPage = int(written.rows - qint64(entry.pages - 1) * options.perPage);
        entry.stamps.clear();
        for (const QString& file : files)
            entry.stamps.insert(relative(m_folder, file), ExportManifest::stamp(file));
    }
    return files;
}

// Chats with no files are left out. Avatars already copied into the folder are reused, and the
// entries are sorted newest last message first.
void AccountExport::writeIndex(ExportManifest& manifest, Result& result) {
    // The index lists every chat the folder holds, also those gone from the phone since.
    QList<ExportIndex::Entry> entries;
    for (auto it = manifest.chats.cbegin(); it != manifest.chats.cend(); ++it) {
        if (it->files.isEmpty())
            continue;
        ExportIndex::Entry entry;
        entry.userName = it.key();
        entry.displayName = it->displayName;
        entry.messages = it->messages;
        entry.firstTime = it->firstTime;
        entry.lastTime = it->lastTime;
        entry.link = it->files.constFirst();
        const QString hash = m_exporter.chatRef(it.key()).hash;
        const QString avatar = QStringLiteral("avatar/") + hash + QStringLiteral(".png");
        entry.avatar = QFileInfo::exists(QDir(m_folder).filePath(avatar))
                           ? avatar
                           : ExportIndex::copyAvatar(m_exporter.accountPath(), hash, m_folder);
        entries.append(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const ExportIndex::Entry& a, const ExportIndex::Entry& b) {
        return a.lastTime > b.lastTime;
    });
    const bool json = m_options.format == ChatExport::Format::Json;
    const QString indexName = json ? QStringLiteral("index.json") : QStringLiteral("index.html");
    const QString indexPath = QDir(m_folder).filePath(indexName);
    // An index that is not the one this export wrote last (edited by hand, or someone else's) stays.
    if (QFileInfo::exists(indexPath) &&
        !ExportManifest::matches(indexPath, manifest.indexStamps.value(indexName))) {
        const QString beside = QDir(m_folder).filePath(json ? QStringLiteral("index.new.json")
                                                            : QStringLiteral("index.new.html"));
        if (m_hooks.note)
            m_hooks.note(QStringLiteral("%1 已被改动，没有覆盖它；新的目录写在 %2")
                             .arg(QDir::toNativeSeparators(indexPath), QDir::toNativeSeparators(beside)));
        result.index = ExportIndex::write(m_folder, entries, json, m_exporter.ownerUserName(),
                                          m_exporter.ownerDisplayName(), QFileInfo(beside).fileName());
        return;
    }
    result.index = ExportIndex::write(m_folder, entries, json, m_exporter.ownerUserName(),
                                      m_exporter.ownerDisplayName(), indexName);
    // Recording the stamp lets the next run recognise this index as its own and overwrite it.
    manifest.indexStamps.insert(indexName, ExportManifest::stamp(result.index));
}
