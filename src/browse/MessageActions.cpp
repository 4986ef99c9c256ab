/*
 * Turns a grid row's user actions into dialogs and main-window hooks, reading the row through the
 * browser's message model. openMessage reads four of the row's values, lets MessageOpen::decide
 * pick a kind, and dispatches on it: a viewer hook, a warning, or a question before a URL or file
 * is opened. Deleting a message or a friend catches DatabaseError and shows its message under
 * deleteFailedText(), returning false. showContext reads the server id before the full load,
 * searches the reloaded model, then leaves the filtered view.
 */
#include "browse/MessageActions.h"

#include "base/Dialogs.h"
#include "base/IniSettings.h"
#include "browse/ChatBrowser.h"
#include "browse/FriendDelete.h"
#include "browse/MessageOpen.h"
#include "store/Database.h"

#include <QUrl>

// The browser, dialogs and settings are held by reference, so they must outlive this object; the
// hooks are moved in and any of them may be empty.
MessageActions::MessageActions(ChatBrowser& browser, Dialogs& dialogs, IniSettings& settings,
                               QWidget* dialogParent, Hooks hooks)
    : m_browser(browser),
      m_dialogs(dialogs),
      m_settings(settings),
      m_parent(dialogParent),
      m_hooks(std::move(hooks)) {}

QString MessageActions::deleteFailedText() {
    return QStringLiteral("删除失败！请确定该数据只打开了一个副本，以下为详细信息");
}

void MessageActions::openMessage(int row) {
    MessageModel& messages = m_browser.messages();
    // An out-of-range row, including any row of an empty model, does nothing.
    if (row < 0 || row >= messages.rowCount())
        return;
    // Three values are read by position and the raw message by its result column name;
    // MessageOpen::decide sees only these four and the two paths below.
    const MessageOpen::Row values{
        messages.value(row, MessageModel::Type), messages.value(row, MessageModel::Content),
        messages.field(row, QStringLiteral("message")), messages.value(row, MessageModel::LocalId)};
    // A set hook wins over the browser's own current chat hash; without an accountPath hook the
    // account path is empty.
    const QString chatHash = m_hooks.chatHash ? m_hooks.chatHash() : m_browser.currentChatHash();
    const QString accountPath = m_hooks.accountPath ? m_hooks.accountPath() : QString();
    const MessageOpen open = MessageOpen::decide(values, accountPath, chatHash);
    // Every case returns; a case whose hook is unset does nothing, with no message to the user.
    switch (open.kind) {
        case MessageOpen::Kind::TextWindow:
            if (m_hooks.openTextWindow)
                m_hooks.openTextWindow(open.text);
            return;
        case MessageOpen::Kind::PictureViewer: {
            // The same message in the picture list, else the first picture with its server id.
            PictureListModel& pictures = m_browser.pictures();
            // The same identity may be missing from the picture list, so the server id search is
            // the fallback; when both fail, -1 reaches the hook, which treats it as absent.
            int index = pictures.rowOfIdentity(messages.rowIdentity(row));
            if (index < 0)
                index = pictures.findFirstRow(QStringLiteral("MesSvrID"),
                                              messages.value(row, MessageModel::ServerId).toString());
            if (m_hooks.openPictureViewer)
                m_hooks.openPictureViewer(index);
            return;
        }
        case MessageOpen::Kind::VoicePlayer:
            if (m_hooks.openVoicePlayer)
                m_hooks.openVoicePlayer(open.voicePath);
            return;
        case MessageOpen::Kind::MissingVoice:
            m_dialogs.warning(m_parent, MessageOpen::missingVoiceText());
            return;
        case MessageOpen::Kind::VideoPlayer:
            if (m_hooks.openVideoPlayer)
                m_hooks.openVideoPlayer(open.localId);
            return;
        case MessageOpen::Kind::File:
            openFile(open);
            return;
        case MessageOpen::Kind::MissingFile:
            m_dialogs.warning(m_parent, MessageOpen::missingFileText(open.parsed));
            return;
        case MessageOpen::Kind::Link:
            // Both conditions must hold: the user answers Yes and the address is a web URL. The
            // address is trimmed only when it is opened, not for the check.
            if (m_dialogs.messageBox(m_parent, QStringLiteral("链接"), MessageOpen::linkQuestion(open.parsed),
                                     Dialogs::Icon::Question,
                                     Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes &&
                MessageKinds::isWebUrl(open.parsed.url))
                m_dialogs.openUrl(open.parsed.url.trimmed());
            return;
        case MessageOpen::Kind::ForwardedRecord:
            if (m_hooks.openForwardedRecord)
                m_hooks.openForwardedRecord(open.parsed);
            return;
        case MessageOpen::Kind::Location: {
            const QString map = MessageOpen::mapUrl(open.parsed);
            // Without a map address the location text is only shown, with nothing to open.
            if (map.isEmpty()) {
                m_dialogs.messageBox(m_parent, QStringLiteral("位置"), open.text, Dialogs::Icon::Information,
                                     Dialogs::Buttons::Ok);
                return;
            }
            const QString text =
                open.text + QStringLiteral("\n\n") + map + QStringLiteral("\n\n在浏览器中打开地图？");
            if (m_dialogs.messageBox(m_parent, QStringLiteral("位置"), text, Dialogs::Icon::Question,
                                     Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes)
                m_dialogs.openUrl(map);
            return;
        }
    }
}

void MessageActions::openFile(const MessageOpen& open) {
    const Dialogs::Answer answer =
        m_dialogs.messageBox(m_parent, QStringLiteral("文件"), MessageOpen::fileQuestion(open.parsed),
                             Dialogs::Icon::Question, Dialogs::Buttons::YesNoCancel);
    // Yes opens the attachment with the desktop's program, No offers a copy, and Cancel or any
    // other answer does nothing.
    if (answer == Dialogs::Answer::Yes) {
        m_dialogs.openUrl(QUrl::fromLocalFile(open.attachmentPath).toString());
        return;
    }
    if (answer != Dialogs::Answer::No)
        return;
    // The copy is always of the record folder's file; the message's title only proposes its name.
    const QString target = m_dialogs.saveFile(m_parent, QStringLiteral("另存为"),
                                              MessageOpen::copyName(open.parsed, open.localId),
                                              {QStringLiteral("所有文件 (*)")}, nullptr);
    // An empty target means the save dialog was dismissed.
    if (target.isEmpty())
        return;
    if (!MessageOpen::saveCopy(open.attachmentPath, target))
        m_dialogs.error(m_parent, MessageOpen::copyFailedText(), target);
}

int MessageActions::showContext(int currentRow) {
    MessageModel& messages = m_browser.messages();
    // Context needs a filtered view with rows; otherwise the user is warned and -1 returned.
    if (!m_browser.filteredView() || messages.rowCount() == 0) {
        m_dialogs.warning(m_parent, QStringLiteral("当前没有记录或者已经在上下文中"));
        return -1;
    }
    // A current row out of range falls back to row 0. The server id is read before fullLoad, while
    // the model still holds the filtered rows.
    const int row = currentRow >= 0 && currentRow < messages.rowCount() ? currentRow : 0;
    const QString serverId = messages.value(row, MessageModel::ServerId).toString();
    if (m_hooks.fullLoad)
        m_hooks.fullLoad();
    int found = -1;
    try {
        found = messages.findFirstRow(QStringLiteral("MesSvrID"), serverId);
    } catch (const DatabaseError&) {
        found = -1;  // the load failed too and shows "共 0 条"
    }
    // The filtered view is left even when no row is found.
    m_browser.setFilteredView(false);
    return found;
}

bool MessageActions::deleteMessage(int row) {
    MessageModel& messages = m_browser.messages();
    if (messages.rowCount() == 0) {
        m_dialogs.warning(m_parent, QStringLiteral("没什么东西可以删除"));
        return false;
    }
    if (row < 0 || row >= messages.rowCount())
        return false;
    try {
        // The picture list keeps showing a deleted picture until it is rebuilt; its files stay.
        m_browser.pictures().keepRow(messages.rowIdentity(row));
        messages.deleteRow(row);
    } catch (const DatabaseError& error) {
        m_dialogs.error(m_parent, deleteFailedText(), error.message());
        return false;
    }
    // The next opening of the store recomputes the friends' last chat times.
    m_settings.writeBool(QStringLiteral("Global"), QStringLiteral("DeleteRefreshList"), true);
    return true;
}

bool MessageActions::keyReleased(int key, int currentRow, bool deleteMode) {
    // An empty model ignores every key, so Delete on it shows no warning from deleteMessage.
    if (m_browser.messages().rowCount() == 0)
        return false;
    if (key != Qt::Key_Delete || !deleteMode)
        return false;
    return deleteMessage(currentRow);
}

bool MessageActions::deleteFriend(Database* database, bool listHasRows, const QString& userName,
                                  const QString& nickName) {
    if (!listHasRows) {
        m_dialogs.warning(m_parent, QStringLiteral("没有东西可以删除！"));
        return false;
    }
    const Dialogs::Answer answer =
        m_dialogs.messageBox(m_parent, QStringLiteral("警告"), FriendDelete::question(nickName),
                             Dialogs::Icon::Warning, Dialogs::Buttons::OkCancel);
    if (answer != Dialogs::Answer::Ok)
        return false;
    try {
        // A missing database goes through the same error dialog as a failed delete.
        if (!database)
            throw DatabaseError(QStringLiteral("no database is open"));
        FriendDelete::deleteFriend(*database, userName);
    } catch (const DatabaseError& error) {
        m_dialogs.error(m_parent, deleteFailedText(), error.message());
        return false;
    }
    return true;
}
