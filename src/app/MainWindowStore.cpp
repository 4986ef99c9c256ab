// The main window's record store: opening an account, the friend list and the
// profile header.
#include "app/MainWindow.h"
#include "base/AppPaths.h"
#include "base/Dialogs.h"
#include "base/ErrorText.h"
#include "base/IniSettings.h"
#include "store/AvatarLoader.h"
#include "store/DirectoryChooser.h"
#include "store/FriendGridDelegate.h"
#include "store/FriendListModel.h"
#include "store/ProfileSummary.h"
#include "store/StoreLayout.h"
#include "uikit/BusyWindow.h"
#include "uikit/ClickableLabel.h"
#include "uikit/EmptyTextTableView.h"
#include "uikit/GridLook.h"
#include "uikit/WindowOpener.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// m_accountCode is stored under kDirver/LastID. kGlobal/kDeleteRefreshList works as a one-shot
// flag: when set, the next open recomputes the friend list, and it is cleared once a recompute has
// been stored.
const QString kGlobal = QStringLiteral("Global");
const QString kDirver = QStringLiteral("Dirver");
const QString kDeleteRefreshList = QStringLiteral("DeleteRefreshList");

// Runs an action when a key is released on the watched widget.
class KeyReleaseWatcher : public QObject {
  public:
    // The watcher is a child of the watched widget, so it is deleted along with it.
    KeyReleaseWatcher(QObject* watched, std::function<void()> action)
        : QObject(watched), m_action(std::move(action)) {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease)
            m_action();
        // The base filter returns false, so the key event still reaches the widget after the
        // action runs.
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> m_action;
};

}  // namespace

void TForm1::setupStore() {
    m_friendModel = new FriendListModel(this);
    m_cxGrid1->setModel(m_friendModel);
    m_cxGrid1->setItemDelegate(new FriendGridDelegate(m_cxGrid1));
    setProportionalColumnWidths(m_cxGrid1, {171, 114});
    connect(m_cxGrid1, &QAbstractItemView::clicked, this, &TForm1::serh0);
    // Key releases call serh0 just as a click does, so moving through the friend list with the
    // keyboard refreshes as well.
    new KeyReleaseWatcher(m_cxGrid1, [this] { serh0(); });

    m_N2 = new QAction(QStringLiteral("删除"), m_cxGrid1);
    m_N2->setObjectName(QStringLiteral("N2"));
    m_cxGrid1->addAction(m_N2);
    // The right-click menu lists the grid's actions, here only N2.
    m_cxGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_N2, &QAction::triggered, this, &TForm1::N2Click);

    connect(m_cxButton2, &QPushButton::clicked, this, [this] { LoadWXlist(true); });
    connect(m_Image1, &ClickableLabel::clicked, this, &TForm1::Image1Click);
}

// -1 means no current row, and rpic then skips the profile and avatar lookups.
int TForm1::currentFriendRow() const {
    const QModelIndex current = m_cxGrid1->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TForm1::closeStore() {
    // The signal goes out first, while the friend model and the account are still populated.
    emit storeClosing();
    m_friendModel->clear();
    m_account.close();
    m_ownerLabel->clear();
    m_ownerLabel->setVisible(false);
}

void TForm1::BitBtn5Click() {
    if (m_ComboBox3->count() == 0) {
        m_context.dialogs.warning(this, QStringLiteral("请选择正确的微信目录"));
        return;
    }
    m_accountCode = m_ComboBox3->currentText();
    m_context.settings.writeString(kDirver, QStringLiteral("LastID"), m_accountCode);
    m_accountPath = StoreLayout::accountPath(recordFolder(), m_accountCode);
    // Any previous account is closed before the database check, so a missing or failing account
    // leaves nothing open.
    closeStore();
    if (!OpenAccount::hasDatabase(m_accountPath)) {
        m_context.dialogs.warning(this, QStringLiteral("数据文件不存在！请重新传输！"));
        return;
    }
    try {
        // A DatabaseError shows its message in an error dialog, and a UserError becomes a warning.
        // Either way the buttons below stay as they were.
        m_account.open(recordFolder(), m_accountCode);
    } catch (const DatabaseError& error) {
        m_context.dialogs.error(this, QStringLiteral("以下为错误信息，您可以发给作者"), error.message());
        return;
    } catch (const UserError& error) {
        m_context.dialogs.warning(this, errorText(error));
        return;
    }
    m_Panel11->setVisible(true);
    const QString owner = m_account.owner().label();
    m_ownerLabel->setText(owner);
    m_ownerLabel->setVisible(!owner.isEmpty());
    // A read failure of the flag defaults to no forced recompute.
    if (!loadFriendList(m_context.settings.readBool(kGlobal, kDeleteRefreshList, false))) {
        // A damaged store stays closed rather than half open.
        closeStore();
        return;
    }
    // Damaged or locked pieces of the account are named once, when it opens.
    if (!m_storeSkipped.isEmpty()) {
        m_context.dialogs.warning(this, QStringLiteral("以下数据已损坏或被占用，已跳过：\r") +
                                            m_storeSkipped.join(QStringLiteral("\r")));
    }
    // These buttons are enabled only after a complete open.
    m_BitBtn6->setEnabled(true);
    m_cxButton2->setEnabled(true);
}

void TForm1::LoadWXlist(bool refresh) {
    // The refresh button always forces a recompute, and its bool result is not used here.
    loadFriendList(refresh);
}

bool TForm1::loadFriendList(bool refresh) {
    if (!m_store.isOpen())
        return false;
    m_friendModel->clear();
    // The busy window is created only when the recompute actually starts and only if the context
    // has one, it is pumped between steps, and it is reset in finished. The optional's destructor
    // also removes it if an exception skips finished.
    std::optional<BusyScope> busy;
    AccountStore::RecomputeHooks hooks;
    hooks.started = [this, &busy] {
        if (m_context.busy)
            busy.emplace(*m_context.busy, this, QStringLiteral("正在计算好友列表，请稍候..."));
    };
    hooks.betweenSteps = &BusyScope::processEvents;
    hooks.finished = [&busy] { busy.reset(); };
    // A damaged member list is shown once the chat load that found it has finished.
    const auto warn = [this](const QString& text) {
        // text is captured by value because the queued call runs after load has returned.
        QMetaObject::invokeMethod(
            this, [this, text] { m_context.dialogs.warning(this, text); }, Qt::QueuedConnection);
    };
    AccountStore::LoadResult result;
    try {
        m_account.load(refresh, hooks, warn);
        result = m_account.loaded();
        m_storeSkipped = result.skipped;
        // The flag is cleared only when the recompute was also written back. If the write failed,
        // the next open recomputes again.
        if (result.recomputed && result.stored)
            m_context.settings.writeBool(kGlobal, kDeleteRefreshList, false);
        useRowTexts(m_account.rowTexts());
        m_friendModel->setRows(m_account.friends());
    } catch (const DatabaseError& error) {
        m_friendModel->clear();
        m_context.dialogs.error(this, QStringLiteral("以下为错误信息，您可以发给作者"), error.message());
        return false;
    }
    // With an unwritable store the list is still shown, and the warning carries the store's own
    // error text.
    if (!result.stored) {
        m_context.dialogs.warning(
            this, QStringLiteral("数据文件无法写入，好友的最后聊天时间只在本次显示。\r") + result.storeError);
    }
    // With an empty list no row is selected, and serh0 still runs with no current row.
    if (m_friendModel->rowCount() > 0)
        m_cxGrid1->setCurrentIndex(m_friendModel->index(0, 0));
    serh0();
    return true;
}

void TForm1::rpic() {
    const int row = currentFriendRow();
    const QString userName = m_friendModel->value(row, QStringLiteral("UsrName")).toString();
    // The old avatar is cleared first, so a failed load or a missing row shows no stale picture.
    m_avatar = QImage();
    m_Image1->clear();
    QString profile;
    if (m_store.isOpen() && row >= 0)
        profile = m_store.profileText(userName);
    const ProfileSummary summary =
        ProfileSummary::describe(userName, m_friendModel->value(row, QStringLiteral("Sex")),
                                 m_friendModel->value(row, QStringLiteral("NickName0")).toString(), profile);
    if (row >= 0) {
        m_avatar = AvatarLoader::load(m_accountPath, summary.chatHash, AppPaths::tempFolder());
        if (!m_avatar.isNull())
            m_Image1->setPixmap(QPixmap::fromImage(m_avatar));
    }
    m_Label3->setText(summary.accountLabel);
    // Any sex value other than Male or Female hides both icons.
    m_Image01->setVisible(summary.sex == ProfileSummary::Sex::Male);
    m_Image02->setVisible(summary.sex == ProfileSummary::Sex::Female);
    m_Label4->setText(summary.displayName);
    m_cxMemo1->setPlainText(summary.signature);
    m_Label2->setText(summary.region);
}

void TForm1::Image1Click() {
    if (m_avatar.isNull()) {
        m_context.dialogs.information(this, QStringLiteral("当前没有头像"));
        return;
    }
    // Only a loaded, non-null avatar opens the large window.
    openAvatarWindow(m_avatar);
}

void TForm1::openDirectoryChooser() {
    TForm13::Actions actions;
    actions.selDs = [this](const QString& path) { selDs(path); };
    actions.selD = [this] { selD(); };
    actions.openHelp = [this] { openHelpWindow(); };
    actions.openTransfer = [this] { openTransferWindow(); };
    // The factory captures a copy of actions, whose lambdas call back into this window.
    openWindowOnce<TForm13>(m_directoryChooser, [this, actions] {
        return new TForm13(m_context.transferStore, m_context.dialogs, actions, this);
    });
}
