/*
 * Opens an account and lists its chats, then writes one chat at a time as a grid file, a JSON or
 * text archive, or paged HTML. Each export opens a MessageModel over the chat's statement,
 * narrowed by the date range in m_dates and optionally by the last message an earlier export
 * wrote, and hands the rows to the writer of the format's family. Every export resets and then
 * fills m_written (rows, times, highest local id, media stamp, missing media), which callers read
 * afterwards to record where an update continues. updatePages and copyAppearedMedia take a
 * manifest entry and bring it up to date in place.
 */
#include "export/ChatExport.h"

#include "base/UserError.h"
#include "browse/MessageModel.h"
#include "browse/MessageQuery.h"
#include "browse/MessageRowText.h"
#include "export/ArchiveRows.h"
#include "export/ArchiveWriter.h"
#include "export/GridExportFile.h"
#include "export/MediaStamp.h"
#include "export/ModelExportRows.h"
#include "export/ModelGridTable.h"
#include "export/PageLayout.h"
#include "export/PageTemplates.h"
#include "export/PagedExportSetup.h"
#include "store/Database.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

ChatExport::ChatExport(const QString& recordFolder, const QString& accountCode) {
    m_account.open(recordFolder, accountCode);
    // Warnings are forwarded only when a warn hook has been set.
    m_account.load(false, {}, [this](const QString& text) {
        if (m_warn)
            m_warn(text);
    });
    const QString& nickName = m_account.owner().nickName;
    m_ownerDisplayName = nickName.isEmpty() ? QStringLiteral("我") : nickName;
    const FriendRows& rows = m_account.friends();
    const QList<ChatRef>& refs = m_account.chats();
    // Friend rows and chat refs are paired by position, so refs must hold an entry for every
    // friend row.
    for (int i = 0; i < rows.rows.size(); ++i) {
        Chat chat;
        chat.ref = refs.at(i);
        chat.userName = chat.ref.userName;
        chat.displayName = rows.value(i, QStringLiteral("NickName0")).toString();
        chat.lastChat = rows.value(i, QStringLiteral("ltime0")).toString();
        // A chat without a message table keeps messages at 0, which exportChat refuses with
        // UserError.
        if (chat.ref.hasTable) {
            Statement count =
                chat.ref.database->prepare(QStringLiteral("select count(*) from \"%1\"").arg(chat.ref.table));
            if (count.step())
                chat.messages = count.int64(0);
        }
        m_chats.append(chat);
    }
}

namespace {

// The chat's whole statement (of the date range), or only the messages after the last one an
// earlier export wrote.
MessageQuery::ResultStatement statementFor(const QString& hash, const ChatExport::PageOptions& options,
                                           const DateRange& dates) {
    MessageQuery::ResultStatement statement = MessageQuery::fullMessageStatement(hash);
    QStringList conditions;
    if (!dates.isEmpty())
        conditions.append(dates.condition());
    // Only numbers of our own making go into the statement.
    if (options.afterTime >= 0)
        conditions.append(QStringLiteral("(CreateTime > %1 or (CreateTime = %1 and MesLocalID > %2))")
                              .arg(options.afterTime)
                              .arg(options.afterLocalId));
    if (!conditions.isEmpty())
        statement.where = QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return statement;
}

// Where the rows of a model leave off, read from its first row and its last second.
ExportWatermark watermarkOf(MessageModel& model) {
    // The model's CreateTime and MesLocalID are read through callbacks, so the watermark comes
    // from the rows as the model holds them.
    return ExportWatermark::ofRows(
        model.rowCount(),
        [&](qint64 row) { return model.field(int(row), QStringLiteral("CreateTime")).toLongLong(); },
        [&](qint64 row) { return model.field(int(row), QStringLiteral("MesLocalID")).toLongLong(); });
}

}  // namespace

const ChatExport::Chat& ChatExport::chat(const QString& userName) const {
    // The first listed chat with that user name wins.
    for (const Chat& chat : m_chats) {
        if (chat.userName == userName)
            return chat;
    }
    throw UserError(QStringLiteral("这个帐号里没有联系人 %1").arg(userName));
}

QString ChatExport::noMessagesText(const QString& userName) const {
    const QString from = m_dates.from().toString(Qt::ISODate);
    const QString to = m_dates.to().toString(Qt::ISODate);
    // An open start gives the "until" wording and an open end the "from" wording; only a range
    // with both ends names both dates.
    if (from.isEmpty())
        return QStringLiteral("%1：到 %2 为止没有消息").arg(userName, to);
    if (to.isEmpty())
        return QStringLiteral("%1：从 %2 起没有消息").arg(userName, from);
    return QStringLiteral("%1：%2 到 %3 之间没有消息").arg(userName, from, to);
}

qint64 ChatExport::messagesInRange(const Chat& chat) {
    // Without a date range, or with no messages at all, the stored count serves and no query runs.
    if (m_dates.isEmpty() || chat.messages == 0)
        return chat.messages;
    Statement count = chat.ref.database->prepare(
        QStringLiteral("select count(*) from \"%1\" where %2").arg(chat.ref.table, m_dates.condition()));
    return count.step() ? count.int64(0) : 0;
}

void ChatExport::openRows(MessageModel& model, const ChatRef& chat, const PageOptions& options) {
    model.setDatabase(chat.database);
    model.setRowText(m_account.rowTexts()->forChat(chat.hash));
    model.open(statementFor(chat.hash, options, m_dates));
}

QStringList ChatExport::exportChat(const QString& userName, Format format, const QString& target,
                                   const PageOptions& pages) {
    // Both reset first so cutCells() and written() tell only about this call, even when it throws.
    m_cutCells = 0;
    m_written = {};
    const Chat& found = chat(userName);
    if (found.messages == 0)
        throw UserError(QStringLiteral("%1: 没有东西可以导出！").arg(userName));
    // Every format makes the target's folder, as the paged export always did; when that cannot be
    // done, writing the file reports why.
    QDir().mkpath(QFileInfo(target).absolutePath());

    MessageModel model;
    openRows(model, found.ref, pages);
    // An update with nothing new writes no file.
    if (pages.afterTime >= 0 && model.rowCount() == 0)
        return {};
    if (model.rowCount() == 0)
        throw UserError(noMessagesText(userName));
    // The Pages family leaves the switch and falls through to writePages below.
    switch (ExportFormats::family(format)) {
        case ExportFormats::Family::Archive:
            return writeArchive(found, format, target, model, pages);
        case ExportFormats::Family::Grid:
            return writeGrid(found, format, target, model);
        case ExportFormats::Family::Pages:
            break;
    }
    return writePages(found, target, model, pages);
}

QStringList ChatExport::writeGrid(const Chat& chat, Format format, const QString& target,
                                  MessageModel& model) {
    // The watermark is taken from the model before writing, since the grid writer reports only the
    // cut cell count.
    static_cast<ExportWatermark&>(m_written) = watermarkOf(model);
    ModelGridTable table(
        model, {MessageModel::TypeLabel, MessageModel::Sender, MessageModel::Content, MessageModel::Time});
    m_cutCells = GridExportFile::write(table, target, ExportFormats::entry(format).grid,
                                       PageLayout::pageTitle(chat.displayName, 1, 1));
    return {target};
}

QStringList ChatExport::writePages(const Chat& chat, const QString& target, MessageModel& model,
                                   const PageOptions& options) {
    static_cast<ExportWatermark&>(m_written) = watermarkOf(model);
    // An empty stamp in the options means the chat's own stamp from MediaStamp.
    m_written.mediaStamp = options.mediaStamp.isEmpty() ? MediaStamp::forChat(chat.ref) : options.mediaStamp;
    MediaExport mediaExport(
        mediaSettings(chat.ref, m_written.mediaStamp, PageLayout::folderOf(target), options));
    const PagedExport::Options pages =
        PagedExportSetup::pages(QFileInfo(target).absoluteFilePath(), options.perPage, options.paging,
                                chat.displayName, PageTemplates::builtin(options.style));
    ModelExportRows rows(model);
    PagedExport run(pages, mediaExport, pageHooks(options, true));
    return run.run(rows);
}

QStringList ChatExport::writeArchive(const Chat& chat, Format format, const QString& target,
                                     MessageModel& model, const PageOptions& options) {
    ArchiveWriter::Options writing;
    writing.format = ExportFormats::entry(format).archive;
    writing.path = QFileInfo(target).absoluteFilePath();
    writing.chat = {chat.userName, chat.displayName};
    writing.group = MessageRowText::isGroupUserName(chat.userName);
    writing.owner = {ownerUserName(), m_ownerDisplayName};
    writing.part = options.part;
    const int count = model.rowCount();
    // exportChat only calls this with at least one row, so rows 0 and count - 1 exist.
    writing.firstTime = model.field(0, QStringLiteral("CreateTime")).toLongLong();
    writing.lastTime = model.field(count - 1, QStringLiteral("CreateTime")).toLongLong();

    QString stamp;
    std::unique_ptr<MediaExport> media;
    // Without media, media stays null and the archive is written without copies; stamp then stays
    // empty in m_written.
    if (options.media) {
        stamp = options.mediaStamp.isEmpty() ? MediaStamp::forChat(chat.ref) : options.mediaStamp;
        media = std::make_unique<MediaExport>(
            mediaSettings(chat.ref, stamp, PageLayout::folderOf(writing.path), options));
    }
    ArchiveWriter::Hooks hooks;
    bool cancel = false;
    // rowsDone stores the callback's answer and cancelled reads it back, so a true answer stops
    // the archive at its next check. Both lambdas hold locals by reference, which stay alive until
    // write returns.
    if (options.rowsDone) {
        hooks.rowsDone = [&](qint64 rows) { cancel = options.rowsDone(rows); };
        hooks.cancelled = [&cancel] { return cancel; };
    }
    ModelArchiveRows modelRows(model);
    ArchiveReadAhead rows(modelRows);
    const ArchiveWriter::Result result = ArchiveWriter::write(writing, rows, media.get(), hooks);
    // Only the watermark part of the result is copied here; its missing list is copied on the next
    // line.
    static_cast<ExportWatermark&>(m_written) = result;
    m_written.missing = result.missing;
    m_written.mediaStamp = stamp;
    return {writing.path};
}

MediaExport::Settings ChatExport::mediaSettings(const ChatRef& chat, const QString& stamp,
                                                const QString& folder, const PageOptions& pages) const {
    return PagedExportSetup::media(accountPath(), chat.hash, stamp, folder, pages.converterFolder);
}

PagedExport::Hooks ChatExport::pageHooks(const PageOptions& pages, bool mayCancel) {
    PagedExport::Hooks hooks;
    if (!pages.rowsDone)
        return hooks;
    // Rows done count within a page; the chat's count adds the pages before.
    auto before = std::make_shared<qint64>(0);
    auto onPage = std::make_shared<qint64>(0);
    hooks.pageStarted = [before, onPage](int) {
        *before += *onPage;
        *onPage = 0;
    };
    hooks.rowsDone = [before, onPage, pages, mayCancel](int rows) {
        *onPage = rows;
        // With mayCancel false the callback's answer is ignored, so an update is never stopped
        // once it has begun.
        if (pages.rowsDone(*before + rows) && mayCancel)
            throw JobStopped();
    };
    return hooks;
}

QStringList ChatExport::updatePages(const QString& userName, const QString& folder,
                                    ExportManifest::Chat& entry, const PageOptions& pages) {
    m_written = {};
    const Chat& found = chat(userName);
    // Every page the update may rewrite must be as the last export left it.
    for (const QString& file : std::as_const(entry.files)) {
        const QString path = QDir(folder).filePath(file);
        if (!ExportManifest::matches(path, entry.stamps.value(file)))
            throw UserError(QStringLiteral("%1 与上次导出时不同（被改动过或已删除），这个聊天没有更新")
                                .arg(QDir::toNativeSeparators(path)));
    }
    MessageModel model;
    PageOptions after = pages;
    after.afterTime = entry.lastTime;
    after.afterLocalId = entry.lastLocalId;
    openRows(model, found.ref, after);
    // Nothing new: no files and the entry is left as it was.
    if (model.rowCount() == 0)
        return {};
    static_cast<ExportWatermark&>(m_written) = watermarkOf(model);

    // Media names carry the stamp the first export used; a manifest from before the stamp was kept
    // for pages named them by the first message it wrote.
    if (entry.mediaStamp.isEmpty())
        entry.mediaStamp = QString::number(entry.firstTime);
    m_written.mediaStamp = entry.mediaStamp;
    MediaExport mediaExport(mediaSettings(
        found.ref, entry.mediaStamp, PageLayout::folderOf(QDir(folder).filePath(entry.baseName)), pages));
    // The pages keep the name they were written with, so their heads still match.
    const PagedExport::Options options = PagedExportSetup::pages(
        QDir(folder).filePath(entry.baseName + QStringLiteral(".html")), pages.perPage, pages.paging,
        entry.displayName, PageTemplates::builtin(pages.style));
    ModelExportRows rows(model);
    // An update rewrites the last page before it adds pages: it runs to its end once begun, so
    // that no page links a page that is not there.
    PagedExport run(options, mediaExport, pageHooks(pages, false));
    const QStringList files = run.runContinued(rows, {entry.pages, entry.rowsOnLastPage});

    // Total rows over all pages: with 3 pages of 700, 200 on the last and 900 new, total is 1400 +
    // 200 + 900 = 2500; if 4 files come back, the last page holds 2500 - 2100 = 400. Without
    // paging everything sits on one page, so the total is kept as is.
    const qint64 total = qint64(entry.pages - 1) * pages.perPage + entry.rowsOnLastPage + m_written.rows;
    entry.pages = int(files.size());
    entry.rowsOnLastPage =
        pages.paging && entry.pages > 1 ? int(total - qint64(entry.pages - 1) * pages.perPage) : int(total);
    entry.messages += m_written.rows;
    entry.lastTime = m_written.lastTime;
    entry.lastLocalId = m_written.lastLocalId;
    // The file list and stamps are rebuilt from the pages just written, with names relative to
    // folder, so the next update checks them.
    entry.files.clear();
    entry.stamps.clear();
    for (const QString& file : files) {
        const QString name = QDir(folder).relativeFilePath(file);
        entry.files.append(name);
        entry.stamps.insert(name, ExportManifest::stamp(file));
    }
    return files;
}

QStringList ChatExport::copyAppearedMedia(const QString& userName, const QString& folder,
                                          ExportManifest::Chat& entry, const PageOptions& pages) {
    // Nothing to do when nothing is missing or media are not copied; the entry is left untouched.
    if (entry.missing.isEmpty() || !pages.media)
        return {};
    const auto listed = std::find_if(m_chats.cbegin(), m_chats.cend(),
                                     [&](const Chat& chat) { return chat.userName == userName; });
    // A chat the account no longer lists cannot be looked up, so nothing is copied and the entry
    // keeps its missing list.
    if (listed == m_chats.cend())
        return {};
    const QString outputFolder = QDir(folder).absolutePath() + QLatin1Char('/');
    // A manifest from before the stamp was kept: the chat's first message as it is now.
    if (entry.mediaStamp.isEmpty())
        entry.mediaStamp = MediaStamp::forChat(listed->ref);
    MediaExport media(mediaSettings(listed->ref, entry.mediaStamp, outputFolder, pages));
    QStringList copied;
    // True when the message needs no more waiting for.
    const auto settle = [&](MediaExport::Appearing kind, qint64 id, const QString& extension) {
        bool settled = false;
        const QStringList links = media.CopyAppeared(kind, QString::number(id), extension, &settled);
        if (!links.isEmpty())
            entry.mediaAdded[id] += links;
        for (const QString& link : links)
            copied.append(outputFolder + link);
        return settled;
    };
    // Only the messages not yet settled are kept; they replace entry.missing, so settled ones drop
    // out whether or not a copy was made.
    ExportManifest::MissingMedia left;
    for (const qint64 id : std::as_const(entry.missing.pictures))
        if (!settle(MediaExport::Appearing::Picture, id, {}))
            left.pictures.append(id);
    for (const qint64 id : std::as_const(entry.missing.voices))
        if (!settle(MediaExport::Appearing::Voice, id, {}))
            left.voices.append(id);
    for (const qint64 id : std::as_const(entry.missing.videos))
        if (!settle(MediaExport::Appearing::Video, id, {}))
            left.videos.append(id);
    for (const auto& file : std::as_const(entry.missing.files))
        if (!settle(MediaExport::Appearing::File, file.first, file.second))
            left.files.append(file);
    entry.missing = left;
    return copied;
}
