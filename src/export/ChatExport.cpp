#include "export/ChatExport.h"

#include "base/UserError.h"
#include "browse/MessageModel.h"
#include "browse/MessageQuery.h"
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
#include "store/StoreLayout.h"

#include <QDir>
#include <QFileInfo>

ChatExport::ChatExport(const QString& recordFolder, const QString& accountCode) {
    if (!QFileInfo(recordFolder).isDir())
        throw UserError(QStringLiteral("no record folder %1").arg(recordFolder));
    if (!StoreLayout::isAccountFolderName(accountCode) ||
        !QFileInfo(QDir(recordFolder).filePath(accountCode)).isDir())
        throw UserError(QStringLiteral("no account %1 in %2").arg(accountCode, recordFolder));
    m_accountPath = StoreLayout::accountPath(recordFolder, accountCode);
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
}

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
        } catch (const UserError& error) {
            if (hooks.failed)
                hooks.failed(users.at(i), error.message());
        } catch (const DatabaseError& error) {
            if (hooks.failed)
                hooks.failed(users.at(i), error.message());
        } catch (const std::exception& error) {
            if (hooks.failed)
                hooks.failed(users.at(i), QString::fromLocal8Bit(error.what()));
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

    const QString hash = Md5Hex(userName);
    MessageModel model;
    model.setDatabase(&m_store.databaseFor(StoreLayout::chatTableName(userName)));
    model.setRowText(m_rowTexts.forChat(hash));
    MessageQuery::ResultStatement statement = MessageQuery::fullMessageStatement(hash);
    if (!m_dates.isEmpty())
        statement.where = QStringLiteral(" where ") + m_dates.condition();
    model.open(statement);
    if (model.rowCount() == 0)
        throw UserError(
            QStringLiteral("%1: no messages from %2 to %3")
                .arg(userName, m_dates.from().toString(Qt::ISODate), m_dates.to().toString(Qt::ISODate)));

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

    MediaExport::Settings media;
    media.accountPath = m_accountPath;
    media.chatHash = hash;
    media.stamp = model.field(0, QStringLiteral("CreateTime")).toString();
    media.outputFolder = PageLayout::folderOf(target);
    media.conversion = AudConversion::forProgram();
    if (!pages.converterFolder.isEmpty())
        media.conversion.libraryFolder = pages.converterFolder;
    MediaExport mediaExport(media);

    PagedExport::Options options;
    options.chosenFile = targetInfo.absoluteFilePath();
    options.perPage = pages.perPage;
    options.paging = pages.paging;
    options.displayName = chat->displayName;
    options.pageTemplate = PageTemplates::builtin(pages.style);
    options.audioHelpUrl = QStringLiteral("#");
    ModelExportRows rows(model);
    PagedExport run(options, mediaExport);
    return run.run(rows);
}
