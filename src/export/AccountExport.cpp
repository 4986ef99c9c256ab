#include "export/AccountExport.h"
#include "base/ErrorText.h"

#include "base/UserError.h"
#include "export/ArchiveWriter.h"
#include "export/ChatFileNames.h"
#include "export/ExportIndex.h"
#include "export/PageLayout.h"
#include "store/Database.h"
#include "store/Md5Hex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

namespace {

// Names the export itself uses in the folder; a chat never gets one of them.
bool reservedName(const QString& lowerName) {
    return lowerName == QLatin1String("index") || lowerName == QLatin1String("avatar");
}

QString relative(const QString& folder, const QString& path) {
    return QDir(folder).relativeFilePath(path);
}

}  // namespace

AccountExport::AccountExport(ChatExport& exporter, QString folder, Options options)
    : m_exporter(exporter), m_folder(QDir(folder).absolutePath()), m_options(std::move(options)) {}

QString AccountExport::formatName(ChatExport::Format format) {
    switch (format) {
        case ChatExport::Format::Xls:
            return QStringLiteral("xls");
        case ChatExport::Format::Xlsx:
            return QStringLiteral("xlsx");
        case ChatExport::Format::Html:
            return QStringLiteral("html");
        case ChatExport::Format::Pages:
            return QStringLiteral("pages");
        case ChatExport::Format::Json:
            return QStringLiteral("json");
        case ChatExport::Format::Txt:
            break;
    }
    return QStringLiteral("txt");
}

QString AccountExport::optionsText(ChatExport::Format format, const ChatExport::PageOptions& pages) {
    switch (format) {
        case ChatExport::Format::Pages:
            return QStringLiteral("per-page=%1;style=%2")
                .arg(pages.paging ? pages.perPage : 0)
                .arg(pages.style);
        case ChatExport::Format::Json:
        case ChatExport::Format::Txt:
            return pages.media ? QStringLiteral("media") : QStringLiteral("no-media");
        default:
            break;
    }
    return QString();
}

AccountExport::Result AccountExport::run(const Hooks& hooks) {
    if (!QDir().mkpath(m_folder))
        throw UserError(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(m_folder)));
    QLockFile lock(QDir(m_folder).filePath(ExportManifest::lockName()));
    // A long export must not look stale to a second process; a dead process's lock is taken over.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(m_options.lockWaitMs))
        throw UserError(QStringLiteral("另一个 Talvik 正在导出到文件夹 %1，请等它结束后再试")
                            .arg(QDir::toNativeSeparators(m_folder)));

    const QString format = formatName(m_options.format);
    QString optionsText = AccountExport::optionsText(m_options.format, m_options.pages);
    // A date range shapes the files too: an update must use the same one.
    const DateRange& dates = m_exporter.dateRange();
    if (!dates.isEmpty())
        optionsText += QStringLiteral(";from=%1;to=%2")
                           .arg(dates.from().toString(Qt::ISODate), dates.to().toString(Qt::ISODate));
    const QString account = QFileInfo(QDir::cleanPath(m_exporter.accountPath())).fileName();
    ExportManifest manifest;
    const bool hadManifest = manifest.read(m_folder);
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
    if (!m_options.update || !hadManifest) {
        // A fresh export: what an earlier manifest listed is written again.
        manifest.chats.clear();
        manifest.format = format;
        manifest.options = optionsText;
        manifest.account = account;
    }

    // The chats to write, in the friend list's order.
    QList<ChatExport::Chat> chats;
    const QSet<QString> chosen(m_options.userNames.cbegin(), m_options.userNames.cend());
    for (ChatExport::Chat chat : m_exporter.chats()) {
        if (!chosen.isEmpty() && !chosen.contains(chat.userName))
            continue;
        chat.messages = m_exporter.messagesInRange(chat);
        if (chat.messages > 0)
            chats.append(chat);
    }

    // File names: a chat keeps the name the folder gave it; new chats get names no other chat of
    // the folder has.
    QStringList users;
    for (const ChatExport::Chat& chat : chats)
        users.append(chat.userName);
    const QStringList assigned = ChatFileNames::assign(users);
    QSet<QString> taken;
    for (const ExportManifest::Chat& known : std::as_const(manifest.chats))
        taken.insert(known.baseName.toLower());
    QStringList baseNames;
    for (qsizetype i = 0; i < chats.size(); ++i) {
        const auto known = manifest.chats.constFind(chats.at(i).userName);
        if (!m_options.baseName.isEmpty()) {
            // The name the user chose: the files of another chat are never written over, and a
            // chat the folder holds under another name is not split into two sets of files.
            if (known != manifest.chats.cend() && known->baseName != m_options.baseName)
                throw UserError(
                    QStringLiteral("文件夹 %1 里这个聊天已导出为 %2，请用这个名字更新它")
                        .arg(QDir::toNativeSeparators(m_folder),
                             known->baseName + QLatin1Char('.') + ChatExport::extension(m_options.format)));
            if (known == manifest.chats.cend() && taken.contains(m_options.baseName.toLower()))
                throw UserError(QStringLiteral("文件夹 %1 里的 %2 属于另一个聊天，请换一个文件名")
                                    .arg(QDir::toNativeSeparators(m_folder), m_options.baseName));
            baseNames.append(m_options.baseName);
            continue;
        }
        if (known != manifest.chats.cend()) {
            baseNames.append(known->baseName);
            continue;
        }
        QString name = assigned.at(i);
        const QString stem = name;
        for (int n = 2; taken.contains(name.toLower()) || reservedName(name.toLower()); ++n)
            name = stem + QStringLiteral("-") + QString::number(n);
        taken.insert(name.toLower());
        baseNames.append(name);
    }

    Progress progress;
    progress.chatsTotal = int(chats.size());
    for (const ChatExport::Chat& chat : chats) {
        const auto known = manifest.chats.constFind(chat.userName);
        const qint64 before = known == manifest.chats.cend() ? 0 : known->messages;
        progress.messagesTotal += std::max<qint64>(0, chat.messages - before);
    }
    const auto report = [&] {
        if (hooks.progress)
            hooks.progress(progress);
    };
    const auto cancelled = [&] { return hooks.cancelled && hooks.cancelled(); };

    Result result;
    for (qsizetype i = 0; i < chats.size(); ++i) {
        if (cancelled()) {
            result.cancelled = true;
            break;
        }
        const ChatExport::Chat& chat = chats.at(i);
        progress.currentChat = chat.displayName.isEmpty() ? chat.userName : chat.displayName;
        report();
        const qint64 messagesBefore = progress.messagesDone;
        ExportManifest::Chat entry = manifest.chats.value(chat.userName);
        const bool updating = m_options.update && manifest.chats.contains(chat.userName);
        entry.baseName = baseNames.at(i);
        entry.displayName = chat.displayName;
        const QString extension = ChatExport::extension(m_options.format);

        ChatExport::PageOptions options = m_options.pages;
        options.rowsDone = [&](qint64 rows) {
            progress.messagesDone = messagesBefore + rows;
            report();
            return cancelled();
        };
        try {
            QStringList files;
            if (updating && m_options.format == ChatExport::Format::Pages) {
                files = m_exporter.updatePages(chat.userName, m_folder, entry, options);
            } else {
                QString target = QDir(m_folder).filePath(entry.baseName + QLatin1Char('.') + extension);
                if (updating) {
                    // Media missing before and there now are copied beside the earlier files.
                    if (m_options.format == ChatExport::Format::Json ||
                        m_options.format == ChatExport::Format::Txt)
                        m_exporter.copyAppearedMedia(chat.userName, m_folder, entry, options);
                    // The new messages go into a file of their own; nothing written before changes.
                    options.afterTime = entry.lastTime;
                    options.afterLocalId = entry.lastLocalId;
                    int part = int(entry.files.size()) + 1;
                    auto partName = [&](int n) {
                        return QDir(m_folder).filePath(entry.baseName + QLatin1Char('.') +
                                                       QString::number(n) + QLatin1Char('.') + extension);
                    };
                    while (QFileInfo::exists(partName(part)))
                        ++part;
                    options.part = part;
                    options.mediaStamp = entry.mediaStamp;
                    target = partName(part);
                }
                files = m_exporter.exportChat(chat.userName, m_options.format, target, options);
                if (!files.isEmpty()) {
                    const ChatExport::Written& written = m_exporter.written();
                    if (!updating) {
                        // A fresh export forgets what an earlier one recorded for the chat.
                        ExportManifest::Chat fresh;
                        fresh.baseName = entry.baseName;
                        fresh.displayName = entry.displayName;
                        entry = fresh;
                    }
                    if (entry.messages == 0)
                        entry.firstTime = written.firstTime;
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
                        entry.rowsOnLastPage = int(written.rows - qint64(entry.pages - 1) * options.perPage);
                        entry.stamps.clear();
                        for (const QString& file : files)
                            entry.stamps.insert(relative(m_folder, file), ExportManifest::stamp(file));
                    }
                }
            }
            manifest.chats.insert(chat.userName, entry);
            if (hooks.written && !files.isEmpty())
                hooks.written(files);
            result.written += files;
            result.messages += m_exporter.written().rows;
            ++result.chats;
        } catch (const JobStopped&) {
            // The pages of a chat cut short go, so that what stays is whole; an update's pages
            // were only rewritten whole and stay as they are.
            if (m_options.format == ChatExport::Format::Pages && !updating) {
                const int pages = PageLayout::pageCount(int(chat.messages), options.perPage, options.paging);
                QFile::remove(QDir(m_folder).filePath(entry.baseName + QStringLiteral(".html")));
                for (int page = 1; pages > 1 && page <= pages; ++page)
                    QFile::remove(QDir(m_folder).filePath(PageLayout::pageFileName(entry.baseName, page)));
            }
            result.cancelled = true;
            break;
        } catch (const std::exception& error) {
            ++result.failed;
            if (hooks.failed)
                hooks.failed(chat.userName, errorText(error));
        }
        progress.chatsDone = int(i) + 1;
        progress.messagesDone = messagesBefore + m_exporter.written().rows;
        report();
    }

    if (!m_options.index) {
        manifest.write(m_folder);
        return result;
    }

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
        const QString avatar = QStringLiteral("avatar/") + Md5Hex(it.key()) + QStringLiteral(".png");
        entry.avatar = QFileInfo::exists(QDir(m_folder).filePath(avatar))
                           ? avatar
                           : ExportIndex::copyAvatar(m_exporter.accountPath(), Md5Hex(it.key()), m_folder);
        entries.append(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const ExportIndex::Entry& a, const ExportIndex::Entry& b) {
        return a.lastTime > b.lastTime;
    });
    const bool json = m_options.format == ChatExport::Format::Json;
    const QString indexName = json ? QStringLiteral("index.json") : QStringLiteral("index.html");
    QString indexFolder = m_folder;
    const QString indexPath = QDir(m_folder).filePath(indexName);
    // An index that is not the one this export wrote last (edited by hand, or someone else's) stays.
    if (QFileInfo::exists(indexPath) &&
        !ExportManifest::matches(indexPath, manifest.indexStamps.value(indexName))) {
        const QString beside = QDir(m_folder).filePath(json ? QStringLiteral("index.new.json")
                                                            : QStringLiteral("index.new.html"));
        if (hooks.note)
            hooks.note(QStringLiteral("%1 已被改动，没有覆盖它；新的目录写在 %2")
                           .arg(QDir::toNativeSeparators(indexPath), QDir::toNativeSeparators(beside)));
        const QString written =
            ExportIndex::write(m_folder, entries, json, m_exporter.ownerUserName(),
                               m_exporter.ownerDisplayName(), QFileInfo(beside).fileName());
        result.index = written;
    } else {
        const QString written = ExportIndex::write(m_folder, entries, json, m_exporter.ownerUserName(),
                                                   m_exporter.ownerDisplayName(), indexName);
        manifest.indexStamps.insert(indexName, ExportManifest::stamp(written));
        result.index = written;
    }
    manifest.write(m_folder);
    return result;
}
