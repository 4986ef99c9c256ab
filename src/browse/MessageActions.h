#pragma once

#include "browse/MessageKinds.h"

#include <QString>
#include <Qt>

#include <functional>

class ChatBrowser;
class Database;
class Dialogs;
class IniSettings;
struct MessageOpen;
class QWidget;

// The actions on a message row and on a friend row: opening a message by its type, the context of
// a search hit, deleting a message (menu or Delete key) and deleting a friend entry. The main
// window hands in what it owns (the full chat load, the viewers); nothing here knows it.
class MessageActions {
  public:
    struct Hooks {
        std::function<void()> fullLoad;  // the main window's full chat load of the current friend
        std::function<void(const QString&)> openTextWindow;
        std::function<void(int)> openPictureViewer;  // position in the picture list, -1 when absent
        std::function<void(const QString&)> openVoicePlayer;
        std::function<void(const QString& localId)> openVideoPlayer;
        // The items of a forwarded record (a nested record opens the same way from its window).
        std::function<void(const MessageKinds::Parsed&)> openForwardedRecord;
        std::function<QString()> accountPath;
        std::function<QString()> chatHash;  // of the friend list's current row
    };

    MessageActions(ChatBrowser& browser, Dialogs& dialogs, IniSettings& settings, QWidget* dialogParent,
                   Hooks hooks);

    // Double-click on a message row. A file is opened with the desktop's program or copied out of
    // the record folder, as the user chooses; a link, music, mini program or location offers its web
    // address (http or https only) to the browser.
    void openMessage(int row);
    // The context command on the current row: the whole chat again; returns the row to focus, the
    // first with the remembered server id, or -1.
    int showContext(int currentRow);
    // Deletes the row's message without asking; false when nothing was deleted.
    bool deleteMessage(int row);
    // A key released in the grid: Delete deletes the current row while Delete mode is on.
    bool keyReleased(int key, int currentRow, bool deleteMode);
    // The friend list's delete: asks, deletes the Friend row; true when the list is to be reloaded.
    bool deleteFriend(Database* database, bool listHasRows, const QString& userName, const QString& nickName);

    static QString deleteFailedText();  // "删除失败！请确定该数据只打开了一个副本，以下为详细信息"

  private:
    void openFile(const MessageOpen& open);

    ChatBrowser& m_browser;
    Dialogs& m_dialogs;
    IniSettings& m_settings;
    QWidget* m_parent;
    Hooks m_hooks;
};
