#include "export/ChatExport.h"
#include "base/ErrorText.h"

#include "base/UserError.h"
#include "browse/MessageModel.h"
#include "browse/MessageQuery.h"
#include "export/ArchiveRows.h"
#include "export/ArchiveWriter.h"
#include "export/ChatFileNames.h"
#include "export/GridExportFile.h"
#include "export/MediaExport.h"
#include "export/ModelExportRows.h"
#include "export/ModelGridTable.h"
#include "export/PageLayout.h"
#include "export/PageTemplates.h"
#include "export/PagedExport.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/OwnerAccount.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

ChatExport::ChatExport(const QString& recordFolder, const QString& accountCode) {
    if (!QFileInfo(recordFolder).isDir())
        throw UserError(QStringLiteral("no record folder %1").arg(recordFolder));
    if (!StoreLayout::isAccountFolderName(accountCode) ||
        !QFileInfo(QDir(recordFolder).filePath(accountCode)).isDir())
        throw UserError(QStringLiteral("no account %1 in %2").arg(accountCode, recordFolder));
    m_accountPath = StoreLayout::accountPath(recordFolder, accountCode);
    const OwnerAccount owner = OwnerAccount::find(recordFolder, accountCode);
    m_ownerUserName = owner.userName;
    m_ownerDisplayName = owner.nickName.isEmpty() ? QStringLiteral("我") : owner.nickName;
    const QString database = StoreLayout::databasePath(m_accountPath);
    if (!QFileInfo(database).isFile())
        throw UserError(QStringLiteral("no chat database %1").arg(database));
    m_store.open(database);
    const AccountStore::LoadResult loaded = m_store.LoadWXlist(false);
    m_skipped = loaded.skipped;
    m_contactsUnreadable = loaded.contactsUnreadable;
    const FriendRows rows = m_store.friendList();
    const QSet<QString> tables = m_store.chatTableNames();
    for (int i = 0; i < rows.rows.size(); ++i) {
        Chat chat;
        chat.userName = rows.value(i, QStringLiteral("UsrName")).toString();
        chat.displayName = rows.value(i, QStringLiteral("NickName0")).toString();
        chat.lastChat = rows.value(i, QStringLiteral("ltime0")).toString();
        const QString table = StoreLayout::chatTableName(chat.userName);
        if (tables.contains(table)) {
            Statement count =
                m_store.databaseFor(table).prepare(QStringLiteral("select count(*) from \"%1\"").arg(table));
            if (count.step())
                chat.messages = count.int64(0);
        }
        m_chats.append(chat);
    }
    QStringList userNames;
    for (const Chat& chat : m_chats)
        userNames.append(chat.userName);
    m_rowTexts = ChatRowTexts(ChatRowTexts::storeContacts(m_store), userNames, [this](const QString& text) {
        if (m_warn)
            m_warn(text);
    });
    // The rows of a file message whose file was not copied say so, as in the grid.
    m_rowTexts.setAccountPath(m_accountPath);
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

}  // namespace

QList<ChatExport::Chat> ChatExport::chats() {
    return m_chats;
}

const ChatExport::Chat* ChatExport::find(const QString& userName) {
    for (const Chat& chat : m_chats) {
        if (chat.userName == userName)
            return &chat;
    }
    return nullptr;
}

bool ChatExport::parseFormat(const QString& text, Format* format) {
    const QString name = text.toLower();
    if (name == QLatin1String("xls"))
        *format = Format::Xls;
    else if (name == QLatin1String("xlsx"))
        *format = Format::Xlsx;
    else if (name == QLatin1String("html"))
        *format = Format::Html;
    else if (name == QLatin1String("pages"))
        *format = Format::Pages;
    else if (name == QLatin1String("json"))
        *format = Format::Json;
    else if (name == QLatin1String("txt"))
        *format = Format::Txt;
    else
        return false;
    return true;
}

QString ChatExport::extension(Format format) {
    switch (format) {
        case Format::Xls:
            return QStringLiteral("xls");
        case Format::Xlsx:
            return QStringLiteral("xlsx");
        case Format::Json:
            return QStringLiteral("json");
        case Format::Txt:
            return QStringLiteral("txt");
        case Format::Html:
        case Format::Pages:
            break;
    }
    return QStringLiteral("html");
}

QString ChatExport::safeFileName(const QString& userName) {
    QString name;
    for (const QChar c : userName) {
        const bool plain = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('_') ||
                           c == QLatin1Char('-') || c == QLatin1Char('@');
        name += plain ? c : QLatin1Char('_');
    }
    return name.isEmpty() ? QStringLiteral("_") : name;
}

QString ChatExport::listingField(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'\\':
                out += QLatin1String("\\\\");
                break;
            case u'\t':
                out += QLatin1String("\\t");
                break;
            case u'\n':
                out += QLatin1String("\\n");
                break;
            case u'\r':
                out += QLatin1String("\\r");
                break;
            default:
                if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0x85 ||
                    c.unicode() == 0x2028 || c.unicode() == 0x2029)
                    out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
                else
                    out += c;
        }
    }
    return out;
}

qint64 ChatExport::messagesInRange(const Chat& chat) {
    if (m_dates.isEmpty() || chat.messages == 0)
        return chat.messages;
    const QString table = StoreLayout::chatTableName(chat.userName);
    Statement count = m_store.databaseFor(table).prepare(
        QStringLiteral("select count(*) from \"%1\" where %2").arg(table, m_dates.condition()));
    return count.step() ? count.int64(0) : 0;
}

QStringList ChatExport::exportAll(Format format, const QString& folder, const PageOptions& pages,
                                  const AllHooks& hooks) {
    QStringList users;
    for (const Chat& chat : m_chats) {
        if (messagesInRange(chat) > 0)
            users.append(chat.userName);
    }
    const QStringList names = ChatFileNames::assign(users);
    QStringList written;
    for (int i = 0; i < users.size(); ++i) {
        if (hooks.started)
            hooks.started(i + 1, int(users.size()), users.at(i));
        const QString target = QDir(folder).filePath(names.at(i) + QLatin1Char('.') + extension(format));
        // One damaged chat must not cost the others.
        try {
            written += exportChat(users.at(i), format, target, pages);
            if (hooks.written)
                hooks.written(target);
        } catch (const std::exception& error) {
            if (hooks.failed)
                hooks.failed(users.at(i), errorText(error));
        }
    }
    return written;
}

QStringList ChatExport::exportChat(const QString& userName, Format format, const QString& target,
                                   const PageOptions& pages) {
    m_cutCells = 0;
    const Chat* chat = find(userName);
    if (!chat)
        throw UserError(QStringLiteral("no contact %1 in this account").arg(userName));
    if (chat->messages == 0)
        throw UserError(QStringLiteral("%1: 没有东西可以导出！").arg(userName));
    // Every format makes the target's folder, as the paged export always did; when that cannot be
    // done, writing the file reports why.
    const QFileInfo targetInfo(target);
    QDir().mkpath(targetInfo.absolutePath());

    if (format == Format::Json || format == Format::Txt)
        return exportArchive(*chat, format, target, pages);

    const QString hash = Md5Hex(userName);
    MessageModel model;
    model.setDatabase(&m_store.databaseFor(StoreLayout::chatTableName(userName)));
    model.setRowText(m_rowTexts.forChat(hash));
    model.open(statementFor(hash, pages, m_dates));
    m_written = {};
    // An update with nothing new writes no file.
    if (pages.afterTime >= 0 && model.rowCount() == 0)
        return {};
    if (model.rowCount() == 0)
        throw UserError(
            QStringLiteral("%1: no messages from %2 to %3")
                .arg(userName, m_dates.from().toString(Qt::ISODate), m_dates.to().toString(Qt::ISODate)));
    noteWritten(model);

    if (format != Format::Pages) {
        ModelGridTable table(model, {MessageModel::TypeLabel, MessageModel::Sender, MessageModel::Content,
                                     MessageModel::Time});
        const GridExportFile::Format gridFormat = format == Format::Xls    ? GridExportFile::Format::Xls
                                                  : format == Format::Xlsx ? GridExportFile::Format::Xlsx
                                                                           : GridExportFile::Format::Html;
        m_cutCells =
            GridExportFile::write(table, target, gridFormat, PageLayout::pageTitle(chat->displayName, 1, 1));
        return {target};
    }

    MediaExport mediaExport(mediaSettings(hash, model.field(0, QStringLiteral("CreateTime")).toString(),
                                          PageLayout::folderOf(target), pages));
    PagedExport::Options options = pageOptions(*chat, targetInfo.absoluteFilePath(), pages);
    ModelExportRows rows(model);
    PagedExport run(options, mediaExport, pageHooks(pages, true));
    return run.run(rows);
}

void ChatExport::noteWritten(MessageModel& model) {
    const int count = model.rowCount();
    m_written.rows = count;
    if (count == 0)
        return;
    m_written.firstTime = model.field(0, QStringLiteral("CreateTime")).toLongLong();
    m_written.lastTime = model.field(count - 1, QStringLiteral("CreateTime")).toLongLong();
    // Rows of one second come in any order: the highest local id of the last second.
    m_written.lastLocalId = 0;
    for (int row = count - 1; row >= 0; --row) {
        if (model.field(row, QStringLiteral("CreateTime")).toLongLong() != m_written.lastTime)
            break;
        m_written.lastLocalId =
            std::max(m_written.lastLocalId, model.field(row, QStringLiteral("MesLocalID")).toLongLong());
    }
}

MediaExport::Settings ChatExport::mediaSettings(const QString& hash, const QString& stamp,
                                                const QString& folder, const PageOptions& pages) const {
    MediaExport::Settings media;
    media.accountPath = m_accountPath;
    media.chatHash = hash;
    media.stamp = stamp;
    media.outputFolder = folder;
    media.conversion = AudConversion::forProgram();
    if (!pages.converterFolder.isEmpty())
        media.conversion.libraryFolder = pages.converterFolder;
    return media;
}

PagedExport::Options ChatExport::pageOptions(const Chat& chat, const QString& file,
                                             const PageOptions& pages) {
    PagedExport::Options options;
    options.chosenFile = file;
    options.perPage = pages.perPage;
    options.paging = pages.paging;
    options.displayName = chat.displayName;
    options.pageTemplate = PageTemplates::builtin(pages.style);
    options.audioHelpUrl = QStringLiteral("#");
    return options;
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
        if (pages.rowsDone(*before + rows) && mayCancel)
            throw JobStopped();
    };
    return hooks;
}

QStringList ChatExport::updatePages(const QString& userName, const QString& folder,
                                    ExportManifest::Chat& entry, const PageOptions& pages) {
    m_written = {};
    const Chat* chat = find(userName);
    if (!chat)
        throw UserError(QStringLiteral("no contact %1 in this account").arg(userName));
    // Every page the update may rewrite must be as the last export left it.
    for (const QString& file : std::as_const(entry.files)) {
        const QString path = QDir(folder).filePath(file);
        if (!ExportManifest::matches(path, entry.stamps.value(file)))
            throw UserError(QStringLiteral("%1 与上次导出时不同（被改动过或已删除），这个聊天没有更新")
                                .arg(QDir::toNativeSeparators(path)));
    }
    const QString hash = Md5Hex(userName);
    MessageModel model;
    model.setDatabase(&m_store.databaseFor(StoreLayout::chatTableName(userName)));
    model.setRowText(m_rowTexts.forChat(hash));
    PageOptions after = pages;
    after.afterTime = entry.lastTime;
    after.afterLocalId = entry.lastLocalId;
    model.open(statementFor(hash, after, m_dates));
    if (model.rowCount() == 0)
        return {};
    noteWritten(model);

    // Media names carry the time of the chat's first message as the first export saw it.
    MediaExport mediaExport(mediaSettings(hash, QString::number(entry.firstTime),
                                          PageLayout::folderOf(QDir(folder).filePath(entry.baseName)),
                                          pages));
    // The pages keep the name they were written with, so their heads still match.
    Chat named = *chat;
    named.displayName = entry.displayName;
    const PagedExport::Options options =
        pageOptions(named, QDir(folder).filePath(entry.baseName + QStringLiteral(".html")), pages);
    ModelExportRows rows(model);
    // An update rewrites the last page before it adds pages: it runs to its end once begun, so
    // that no page links a page that is not there.
    PagedExport run(options, mediaExport, pageHooks(pages, false));
    const QStringList files = run.runContinued(rows, {entry.pages, entry.rowsOnLastPage});

    const qint64 total = qint64(entry.pages - 1) * pages.perPage + entry.rowsOnLastPage + m_written.rows;
    entry.pages = int(files.size());
    entry.rowsOnLastPage =
        pages.paging && entry.pages > 1 ? int(total - qint64(entry.pages - 1) * pages.perPage) : int(total);
    entry.messages += m_written.rows;
    entry.lastTime = m_written.lastTime;
    entry.lastLocalId = m_written.lastLocalId;
    entry.files.clear();
    entry.stamps.clear();
    for (const QString& file : files) {
        const QString name = QDir(folder).relativeFilePath(file);
        entry.files.append(name);
        entry.stamps.insert(name, ExportManifest::stamp(file));
    }
    return files;
}

QStringList ChatExport::exportArchive(const Chat& chat, Format format, const QString& target,
                                      const PageOptions& options) {
    m_written = {};
    const QString hash = Md5Hex(chat.userName);
    MessageModel model;
    model.setDatabase(&m_store.databaseFor(StoreLayout::chatTableName(chat.userName)));
    model.setRowText(m_rowTexts.forChat(hash));
    model.open(statementFor(hash, options, m_dates));
    // An update with nothing new writes no file.
    if (options.afterTime >= 0 && model.rowCount() == 0)
        return {};
    if (model.rowCount() == 0)
        throw UserError(QStringLiteral("%1: no messages from %2 to %3")
                            .arg(chat.userName, m_dates.from().toString(Qt::ISODate),
                                 m_dates.to().toString(Qt::ISODate)));

    ArchiveWriter::Options writing;
    writing.format = format == Format::Json ? ArchiveWriter::Format::Json : ArchiveWriter::Format::Txt;
    writing.path = QFileInfo(target).absoluteFilePath();
    writing.chat = {chat.userName, chat.displayName};
    writing.group = MessageRowText::isGroupUserName(chat.userName);
    writing.owner = {m_ownerUserName, m_ownerDisplayName};
    writing.part = options.part;
    const int count = model.rowCount();
    if (count > 0) {
        writing.firstTime = model.field(0, QStringLiteral("CreateTime")).toLongLong();
        writing.lastTime = model.field(count - 1, QStringLiteral("CreateTime")).toLongLong();
    }

    QString stamp;
    std::unique_ptr<MediaExport> media;
    if (options.media) {
        stamp = options.mediaStamp.isEmpty() ? firstTimeStamp(chat.userName) : options.mediaStamp;
        media = std::make_unique<MediaExport>(
            mediaSettings(hash, stamp, PageLayout::folderOf(writing.path), options));
    }
    ArchiveWriter::Hooks hooks;
    bool cancel = false;
    if (options.rowsDone) {
        hooks.rowsDone = [&](qint64 rows) { cancel = options.rowsDone(rows); };
        hooks.cancelled = [&cancel] { return cancel; };
    }
    ModelArchiveRows modelRows(model);
    ArchiveReadAhead rows(modelRows);
    const ArchiveWriter::Result result = ArchiveWriter::write(writing, rows, media.get(), hooks);
    m_written = {result.rows, result.firstTime, result.lastTime, result.lastLocalId, result.missing, stamp};
    return {writing.path};
}

QString ChatExport::firstTimeStamp(const QString& userName) {
    // Media names carry the chat's first message time; an update names its copies as the first
    // export did, so the stamp comes from the whole chat, not from the new rows.
    Statement first =
        m_store.databaseFor(StoreLayout::chatTableName(userName))
            .prepare(QStringLiteral("select CreateTime from \"Chat_%1\" order by CreateTime limit 1")
                         .arg(Md5Hex(userName)));
    return first.step() ? first.value(0).toString() : QString();
}

QStringList ChatExport::copyAppearedMedia(const QString& userName, const QString& folder,
                                          ExportManifest::Chat& entry, const PageOptions& pages) {
    if (entry.missing.isEmpty() || !pages.media || !find(userName))
        return {};
    const QString outputFolder = QDir(folder).absolutePath() + QLatin1Char('/');
    // A manifest from before the stamp was kept: the chat's first message as it is now.
    if (entry.mediaStamp.isEmpty())
        entry.mediaStamp = firstTimeStamp(userName);
    MediaExport media(mediaSettings(Md5Hex(userName), entry.mediaStamp, outputFolder, pages));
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
