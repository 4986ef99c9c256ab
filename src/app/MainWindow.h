#pragma once

#include "app/AboutWindow.h"
#include "app/HelpWindow.h"
#include "app/SearchWindow.h"
#include "app/SearchWorker.h"
#include "browse/MessageActions.h"
#include "browse/OpenAccount.h"
#include "media/PictureViewerState.h"
#include "store/AccountStore.h"
#include "store/DirectoryChooser.h"
#include "uikit/AppContext.h"

#include <QDate>
#include <QDialog>
#include <QImage>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class ChatBrowser;
class TForm14;
class BackupImportWindow;
class TForm11;
class AccountExportDialog;
class ExportNotice;
class OnlineNotices;
class TForm2;
class TForm3;
class TForm9;
class VideoPlayer;
class ClickableLabel;
class MessageGridView;
class QMenu;
class EmptyTextTableView;
class FriendListModel;
class QAction;
class OptionalDateEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

// TForm1: the main window. It holds every control of the program's single window, the choice of
// record folder and account, and the state the browsing code shares (chat hash, first time...).
class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    explicit TForm1(AppContext& context, QWidget* parent = nullptr);
    ~TForm1() override;

    AppContext& context() const { return m_context; }
    const QString& transferStorePath() const { return m_context.transferStore; }

    // The record folder is the folder field's text; the account code and path are set when an
    // account opens, the path ending with a separator.
    QString recordFolder() const;
    const QString& accountCode() const { return m_accountCode; }
    void setAccountCode(const QString& code) { m_accountCode = code; }
    const QString& accountPath() const { return m_accountPath; }
    void setAccountPath(const QString& path) { m_accountPath = path; }

    // Browsing state: whether the grid shows a search, the chat hash and first message time of
    // the last full chat load.
    bool FilteredView() const;
    void setFilteredView(bool filtered);
    const QString& CurrentChatHash() const;
    const QString& FirstCreateTime() const;
    // The message result set, the picture list and the count behind the message grid.
    ChatBrowser* browser() const { return m_browser; }
    MessageGridView* messageGrid() const;

    // Applies a record folder: fills the account list, preselects "LastID", remembers the folder.
    void selDs(const QString& path);
    // Lets the user pick a record folder with the browse dialog; cancelling changes nothing.
    void selD();

    // Menu bar items.
    // "打开已传输的微信目录" item: picks the record folder.
    QAction* dxBarButton18() const { return m_dxBarButton18; }
    QAction* backupImportItem() const { return m_backupImportItem; }
    // "一键传输" item: opens the transfer window; hidden until the update check allows it.
    QAction* dxBarButton23() const { return m_dxBarButton23; }
    // "导出全部聊天…" item: the whole account into one folder.
    QAction* accountExportItem() const { return m_accountExportItem; }
    AccountExportDialog* accountExportDialog() const;
    // "帮助" item: opens the help window.
    QAction* dxBarButton19() const { return m_dxBarButton19; }
    // "官方网站" item: opens the web site.
    QAction* dxBarButton22() const { return m_dxBarButton22; }
    // "联系我" item: rattle, shake and the about window.
    QAction* dxBarButton20() const { return m_dxBarButton20; }
    // "使用Delete按键删除选中数据" check box at the bar's right end.
    QCheckBox* cxBarEditItem3() const { return m_cxBarEditItem3; }

    // Profile header.
    // The profile header's panel above the friend list.
    QWidget* Panel4() const { return m_Panel4; }
    // The friend's avatar; a click opens it large.
    ClickableLabel* Image1() const { return m_Image1; }
    // The default avatar under Image1, showing while that is empty.
    QLabel* Image2() const { return m_Image2; }
    // "帐号：" line, the friend's user name.
    QLabel* Label3() const { return m_Label3; }
    // "地区：" line, the friend's region.
    QLabel* Label2() const { return m_Label2; }
    // The friend's signature, read-only.
    QPlainTextEdit* cxMemo1() const { return m_cxMemo1; }
    // Male sign.
    QLabel* Image01() const { return m_Image01; }
    // Female sign.
    QLabel* Image02() const { return m_Image02; }
    // Hidden: the friend's display name, the chat's name in the advanced export.
    QLabel* Label4() const { return m_Label4; }
    QLabel* ownerLabel() const { return m_ownerLabel; }

    // Friend list column.
    // The friend list ("好友名", "最后聊天").
    EmptyTextTableView* cxGrid1() const { return m_cxGrid1; }
    // "刷新列表" button in the friend list's header corner.
    QPushButton* cxButton2() const { return m_cxButton2; }
    // The advertisement strip under the friend list, hidden until a picture arrives.
    QWidget* Panelimg() const { return m_Panelimg; }
    // The advertisement picture; a click opens its link.
    ClickableLabel* Image6() const { return m_Image6; }

    // Filter bar and message area.
    // Sender filter ("全部", "对方", "我").
    QComboBox* ComboBox1() const { return m_ComboBox1; }
    // Message type filter ("全部", "文字", "图片", "语音").
    QComboBox* ComboBox2() const { return m_ComboBox2; }
    // Search text.
    QLineEdit* Edit1() const { return m_Edit1; }
    // "倒序" check box: newest messages first.
    QCheckBox* CheckBox1() const { return m_CheckBox1; }
    // "从"/"到": the optional first and last day of the search, empty at start.
    OptionalDateEdit* dateFromEdit() const { return m_dateFromEdit; }
    OptionalDateEdit* dateToEdit() const { return m_dateToEdit; }
    // "搜索" button, the window's default button.
    QPushButton* BitBtn6() const { return m_BitBtn6; }
    // Message count ("共 n 条").
    QLabel* Label1() const { return m_Label1; }
    // The line after an export: what was written, and a link to its folder.
    ExportNotice* exportNotice() const { return m_exportNotice; }
    // Holds the "导出" button; hidden until the update check allows it.
    QWidget* Panel10() const { return m_Panel10; }
    // "导出" button: the grid export.
    QPushButton* cxButton1() const { return m_cxButton1; }
    // Holds the "高级导出" button; shown once an account opens.
    QWidget* Panel11() const { return m_Panel11; }
    // "高级导出" button: opens the advanced export window.
    QPushButton* cxButton3() const { return m_cxButton3; }
    // The message grid.
    EmptyTextTableView* cxGrid2() const { return m_cxGrid2; }
    // Hidden table over the chat's picture list, the list the picture viewer steps through.
    QTableView* cxGrid3() const { return m_cxGrid3; }

    // Bottom bar.
    // The record folder field, read-only.
    QLineEdit* cxButtonEdit1() const { return m_cxButtonEdit1; }
    // "…" button inside the record folder field.
    QToolButton* cxButtonEdit1Button() const { return m_cxButtonEdit1Button; }
    // "记忆" check box: reopen the record folder at the next start.
    QCheckBox* CheckBox2() const { return m_CheckBox2; }
    // "这里是用户码…" hint; a click explains account codes.
    ClickableLabel* cxLabel2() const { return m_cxLabel2; }
    // Info icon beside that hint, with the same explanation.
    ClickableLabel* Image4() const { return m_Image4; }
    // "复制" link: copies the chosen account code.
    ClickableLabel* cxLabel4() const { return m_cxLabel4; }
    // The account codes of the record folder.
    QComboBox* ComboBox3() const { return m_ComboBox3; }
    // "读取该用户记录" button: opens the chosen account.
    QPushButton* BitBtn5() const { return m_BitBtn5; }

    QTimer* helpTimer() const { return m_helpTimer; }
    HelpWindow* helpWindow() const { return m_helpWindow; }
    AboutWindow* aboutWindow() const { return m_aboutWindow; }

    // The open account's database (closed while no store is open) and the friend list over it.
    AccountStore& store() { return m_store; }
    FriendListModel* friendModel() const { return m_friendModel; }
    // The friend list's current row, -1 while the list is empty.
    int currentFriendRow() const;
    TForm13* directoryChooser() const { return m_directoryChooser; }
    QWidget* avatarWindow() const;

  public slots:
    // The record folder's "…" button: the chooser of transferred folders, or a folder dialog.
    void cxButtonEdit1PropertiesButtonClick();
    // Opens the chosen account's store and fills the friend list.
    void BitBtn5Click();
    // A record folder just imported from a backup: its account opens (the account list drops down
    // when it holds several).
    void openImportedRecords(const QString& folder);
    // Recomputes the last-chat times when needed, reloads the friend list and shows its first row.
    void LoadWXlist(bool refresh);
    // Fills the profile header for the friend list's current row.
    void rpic();
    // Shows the friend list's current row: its profile header and its messages.
    void serh0();
    // The search button: the filter controls become conditions for serh.
    void BitBtn6Click();
    void serh(const QString& senderCondition, const QString& typeCondition, const QString& chatHash,
              const QString& orderClause);
    // Message grid: open by type, the context of a search hit, delete by menu or Delete key.
    void cxGridDBTableView1CellDblClick(const QModelIndex& index);
    void N1Click();
    void N3Click();
    // "跳到日期…": asks for a day and selects its first message in the current result.
    void jumpToDateClick();
    void jumpToDate(QDate day);
    void cxGridDBTableView1KeyUp(int key);
    void cxBarEditItem3PropertiesEditValueChanged();
    // What a message opens; the media windows take these over.
    void openTextWindow(const QString& text);
    void openPictureViewer(int picIndex);
    void openVoicePlayer(const QString& audPath);
    void openVideoPlayer(const QString& localId);
    // Deletes the friend list's current contact.
    void N2Click();
    // A click on the avatar: opens it large.
    void Image1Click();
    // The grid export ("导出") and the advanced export window ("高级导出").
    void cxButton1Click();
    void cxButton3Click();
    void openAvatarWindow(const QImage& picture);
    void openHelpWindow();
    void openAboutWindow();
    // "搜索全部聊天" (Ctrl+Shift+F): the search across the open account's chats.
    void openSearchWindow();
    SearchWindow* searchWindow() const { return m_searchWindow; }
    // A hit of that window: its chat in the grid, the message selected, as the context command does.
    void openSearchHit(const QString& chatUserName, const QString& chatHash, qint64 localId);

  signals:
    // Emitted just before the store closes, so that whatever reads from it lets go first.
    void storeClosing();

  protected:
    void showEvent(QShowEvent* event) override;

  private slots:
    // The "记忆" check box, the account code hint and "复制" link, the "官方网站" and "联系我" items.
    void CheckBox2Click();
    void showAccountCodeInfo();
    void cxLabel4Click();
    void dxBarButton22Click();
    void dxBarButton20Click();
    void openAccountExportDialog();

  private:
    void buildMenuBar();
    QWidget* buildLeftColumn();
    QWidget* buildProfileHeader();
    QWidget* buildMainArea();
    QWidget* buildFilterBar();
    QWidget* buildBottomBar();

    void FormShow();
    void startUpdateCheck();
    void restoreLastFolder();
    // Replaces the account list with the accounts of the folder field and selects "LastID".
    void fillAccountList();
    void openDirectoryChooser();
    void openTransferWindow();
    void openBackupImportWindow();
    void shake();

    void setupStore();
    void setupBrowse();
    void setupOnline();
    void setupExport();
    QString currentFriendChatHash();
    void useRowTexts(std::shared_ptr<ChatRowTexts> texts);
    bool loadFriendList(bool refresh);
    // Closes the store; the friend list and everything read from the store go empty.
    void closeStore();

    AppContext& m_context;
    bool m_showStepDone = false;

    QString m_accountCode;
    QString m_accountPath;
    ChatBrowser* m_browser = nullptr;
    std::unique_ptr<MessageActions> m_messageActions;
    // The message grid's context menu.
    QMenu* m_PopupMenu1 = nullptr;
    // "查看该条记录的上下文" item of that menu.
    QAction* m_N1 = nullptr;
    // "删除" item of that menu.
    QAction* m_N3 = nullptr;
    QAction* m_jumpToDateItem = nullptr;
    QPointer<TForm2> m_textWindow;
    QPointer<TForm3> m_pictureViewer;
    QPointer<VideoPlayer> m_videoPlayer;
    // The picture viewer's position outlives the viewer.
    PictureViewerState m_pictureState;

    QAction* m_dxBarButton18 = nullptr;
    QAction* m_backupImportItem = nullptr;
    QAction* m_dxBarButton23 = nullptr;
    QAction* m_dxBarButton19 = nullptr;
    QAction* m_dxBarButton22 = nullptr;
    QAction* m_dxBarButton20 = nullptr;
    QAction* m_accountExportItem = nullptr;
    QCheckBox* m_cxBarEditItem3 = nullptr;

    // The left column: profile header, friend list, advertisement strip.
    QWidget* m_Panel8 = nullptr;
    QWidget* m_Panel4 = nullptr;
    ClickableLabel* m_Image1 = nullptr;
    QLabel* m_Image2 = nullptr;
    QLabel* m_Label3 = nullptr;
    QLabel* m_Label2 = nullptr;
    QPlainTextEdit* m_cxMemo1 = nullptr;
    QLabel* m_Image01 = nullptr;
    QLabel* m_Image02 = nullptr;
    QLabel* m_Label4 = nullptr;
    QLabel* m_ownerLabel = nullptr;
    QStringList m_storeSkipped;  // damaged pieces left out by the last friend-list load
    EmptyTextTableView* m_cxGrid1 = nullptr;
    QPushButton* m_cxButton2 = nullptr;
    QWidget* m_Panelimg = nullptr;
    ClickableLabel* m_Image6 = nullptr;

    // The message area: filter bar and message grid.
    QWidget* m_Panel2 = nullptr;
    // The filter bar above the message grid.
    QWidget* m_Panel1 = nullptr;
    QComboBox* m_ComboBox1 = nullptr;
    QComboBox* m_ComboBox2 = nullptr;
    QLineEdit* m_Edit1 = nullptr;
    QCheckBox* m_CheckBox1 = nullptr;
    OptionalDateEdit* m_dateFromEdit = nullptr;
    OptionalDateEdit* m_dateToEdit = nullptr;
    QPushButton* m_BitBtn6 = nullptr;
    QLabel* m_Label1 = nullptr;
    ExportNotice* m_exportNotice = nullptr;
    QWidget* m_Panel10 = nullptr;
    QPushButton* m_cxButton1 = nullptr;
    QWidget* m_Panel11 = nullptr;
    QPushButton* m_cxButton3 = nullptr;
    EmptyTextTableView* m_cxGrid2 = nullptr;
    QTableView* m_cxGrid3 = nullptr;

    // The bottom bar: record folder and account choice.
    QWidget* m_Panel5 = nullptr;
    QLineEdit* m_cxButtonEdit1 = nullptr;
    QToolButton* m_cxButtonEdit1Button = nullptr;
    QCheckBox* m_CheckBox2 = nullptr;
    ClickableLabel* m_cxLabel2 = nullptr;
    ClickableLabel* m_Image4 = nullptr;
    ClickableLabel* m_cxLabel4 = nullptr;
    QComboBox* m_ComboBox3 = nullptr;
    // "一切从这里开始" box around BitBtn5.
    QWidget* m_Panel9 = nullptr;
    QPushButton* m_BitBtn5 = nullptr;

    QTimer* m_helpTimer = nullptr;
    OnlineNotices* m_online = nullptr;
    QPointer<TForm11> m_exportWindow;
    QPointer<AccountExportDialog> m_accountExport;
    QPointer<TForm14> m_transferWindow;
    QPointer<BackupImportWindow> m_backupImportWindow;
    QPointer<HelpWindow> m_helpWindow;
    QPointer<AboutWindow> m_aboutWindow;
    QPointer<SearchWindow> m_searchWindow;
    // The open account's search index, made by the first opening of the search window.
    std::unique_ptr<SearchWorker> m_searchWorker;
    QAction* m_searchAllItem = nullptr;

    AccountStore m_store;
    OpenAccount m_account{m_store};
    FriendListModel* m_friendModel = nullptr;
    // The friend list's "删除" action.
    QAction* m_N2 = nullptr;
    QImage m_avatar;
    QPointer<TForm13> m_directoryChooser;
    QPointer<TForm9> m_avatarWindow;
};
