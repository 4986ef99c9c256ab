// The main window's message browsing: the full chat load and the search, the message grid and the
// actions on a message or a friend.
#include "app/MainWindow.h"
#include "app/SearchWindow.h"
#include "app/SearchWorker.h"
#include "base/Dialogs.h"
#include "browse/ChatBrowser.h"
#include "browse/ChatRowTexts.h"
#include "browse/DateRange.h"
#include "browse/MessageActions.h"
#include "browse/MessageGridView.h"
#include "browse/MessageQuery.h"
#include "media/RecordWindow.h"
#include "store/Database.h"
#include "store/FriendListModel.h"
#include "uikit/OptionalDateEdit.h"
#include "uikit/WindowOpener.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

// This runs only after the widgets exist, since it wires m_cxGrid2, m_BitBtn6 and m_cxBarEditItem3
// directly. The browser gets the store's main database, plus a resolver that maps a chat hash to
// the connection holding that chat. While no account is open, the resolver falls back to the main
// database.
void TForm1::setupBrowse() {
    m_browser = new ChatBrowser(this);
    m_browser->setDatabase(&m_store.database());
    m_browser->setConnections([this](const QString& chatHash) {
        return m_store.isOpen() ? m_store.chatByHash(chatHash).database : &m_store.database();
    });
    // The message grid and the hidden picture table show the browser's own models, so each load or
    // search the browser runs shows in them directly.
    messageGrid()->setResultModel(&m_browser->messages());
    m_cxGrid3->setModel(&m_browser->pictures());

    // The account path and chat hash hooks are lambdas read at call time. That way MessageActions
    // always sees the account and friend chosen now, not the ones from when this ran.
    MessageActions::Hooks hooks;
    hooks.fullLoad = [this] { serh0(); };
    hooks.openTextWindow = [this](const QString& text) { openTextWindow(text); };
    hooks.openPictureViewer = [this](int picIndex) { openPictureViewer(picIndex); };
    hooks.openVoicePlayer = [this](const QString& audPath) { openVoicePlayer(audPath); };
    hooks.openVideoPlayer = [this](const QString& localId) { openVideoPlayer(localId); };
    hooks.openForwardedRecord = [this](const MessageKinds::Parsed& record) {
        openRecordWindow(record, this);
    };
    hooks.accountPath = [this] { return m_accountPath; };
    hooks.chatHash = [this] { return currentFriendChatHash(); };
    m_messageActions = std::make_unique<MessageActions>(*m_browser, m_context.dialogs, m_context.settings,
                                                        this, std::move(hooks));

    // The menu is parented to the message grid. The request point arrives in the viewport's
    // coordinates, so it is mapped through viewport() before popup.
    m_PopupMenu1 = new QMenu(m_cxGrid2);
    m_PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    m_N1 = m_PopupMenu1->addAction(QStringLiteral("查看该条记录的上下文"));
    m_N1->setObjectName(QStringLiteral("N1"));
    m_N3 = m_PopupMenu1->addAction(QStringLiteral("删除"));
    m_N3->setObjectName(QStringLiteral("N3"));
    m_jumpToDateItem = m_PopupMenu1->addAction(QStringLiteral("跳到日期…"));
    m_jumpToDateItem->setObjectName(QStringLiteral("jumpToDateItem"));
    connect(m_jumpToDateItem, &QAction::triggered, this, &TForm1::jumpToDateClick);
    connect(m_N1, &QAction::triggered, this, &TForm1::N1Click);
    connect(m_N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(m_cxGrid2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_PopupMenu1->popup(m_cxGrid2->viewport()->mapToGlobal(at)); });

    connect(m_BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
    connect(m_cxGrid2, &QAbstractItemView::doubleClicked, this, &TForm1::cxGridDBTableView1CellDblClick);
    connect(messageGrid(), &MessageGridView::keyReleased, this, &TForm1::cxGridDBTableView1KeyUp);
    connect(m_cxBarEditItem3, &QCheckBox::toggled, this, &TForm1::cxBarEditItem3PropertiesEditValueChanged);
    // The result sets let go of the connection before it closes; the search belongs to the account.
    connect(this, &TForm1::storeClosing, this, [this] {
        // Gone at once: the window must not outlive the worker it asks.
        delete m_searchWindow.data();
        // The worker was built for the closing account's path. The next openSearchWindow builds a
        // fresh one for whichever account is open then.
        m_searchWorker.reset();
        m_browser->messages().clear();
        m_browser->pictures().clear();
        // The row texts read the closing store's contacts.
        m_browser->setRowTexts({});
    });
}

// This static_cast relies on m_cxGrid2 having been created as a MessageGridView; nothing checks
// that.
MessageGridView* TForm1::messageGrid() const {
    return static_cast<MessageGridView*>(m_cxGrid2);
}

// The chat is found by the current friend row's "UsrName" value, and its hash keys both the full
// load in serh0 and the search in BitBtn6Click.
QString TForm1::currentFriendChatHash() {
    return m_store.chat(m_friendModel->value(currentFriendRow(), QStringLiteral("UsrName")).toString()).hash;
}

// The lambda holds its own shared_ptr, so the texts stay alive for as long as the browser keeps
// this function. They go only when another set replaces them or storeClosing passes an empty one.
void TForm1::useRowTexts(std::shared_ptr<ChatRowTexts> texts) {
    // Each new friend list names the account's groups; their senders are named from its contacts,
    // and the grid marks file messages whose file was not copied.
    texts->setAccountPath(m_accountPath);
    m_browser->setRowTexts([texts](const QString& chatHash) { return texts->forChat(chatHash); });
}

// These accessors forward to the browser, which records the filtered flag, chat hash and first
// time of its last load.
bool TForm1::FilteredView() const {
    return m_browser->filteredView();
}

void TForm1::setFilteredView(bool filtered) {
    m_browser->setFilteredView(filtered);
}

const QString& TForm1::CurrentChatHash() const {
    return m_browser->currentChatHash();
}

const QString& TForm1::FirstCreateTime() const {
    return m_browser->firstCreateTime();
}

// The profile header is filled first, then the chat is loaded. The count label is set last, so it
// reflects the result just loaded.
void TForm1::serh0() {
    rpic();
    m_browser->loadChat(currentFriendChatHash());
    m_Label1->setText(m_browser->countText());
}

// The search text is cleared before serh runs, and serh reads m_Edit1->text() again. So when the
// conditions ask for clearing, the search sees the emptied field, not the typed text.
void TForm1::BitBtn6Click() {
    const MessageQuery::SearchConditions conditions = MessageQuery::searchConditions(
        m_ComboBox1->currentText(), m_ComboBox2->currentText(), m_Edit1->text(), m_CheckBox1->isChecked());
    if (conditions.clearSearchText)
        m_Edit1->clear();
    serh(conditions.sender, conditions.type, currentFriendChatHash(), conditions.order);
}

void TForm1::serh(const QString& senderCondition, const QString& typeCondition, const QString& chatHash,
                  const QString& orderClause) {
    // Either date edit may be empty. DateRange turns whichever days are given into an extra
    // condition, which is passed to the browser alongside the other conditions.
    const DateRange dates(m_dateFromEdit->optionalDate(), m_dateToEdit->optionalDate());
    m_browser->search(senderCondition, typeCondition, chatHash, orderClause, m_Edit1->text(),
                      m_ComboBox1->currentText(), m_ComboBox2->currentText(), dates.andCondition());
    m_Label1->setText(m_browser->countText());
}

// A double click that lands on no row gives an invalid index and is ignored.
void TForm1::cxGridDBTableView1CellDblClick(const QModelIndex& index) {
    if (index.isValid())
        m_messageActions->openMessage(index.row());
}

// showContext returns the row to select in the reloaded grid, or a negative number when nothing
// should move.
void TForm1::N1Click() {
    const int row = m_messageActions->showContext(messageGrid()->currentRow());
    if (row >= 0)
        messageGrid()->focusRow(row);
}

void TForm1::jumpToDateClick() {
    // With an empty result there is no day to jump to, so no dialog opens.
    if (m_browser->messages().rowCount() == 0)
        return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("跳到日期"));
    auto* calendar = new QCalendarWidget(&dialog);
    calendar->setObjectName(QStringLiteral("jumpCalendar"));
    calendar->setGridVisible(true);
    // Start on the day of the selected message, where the user is.
    const int current = messageGrid()->currentRow();
    if (current >= 0) {
        const qint64 time = m_browser->messages().field(current, QStringLiteral("CreateTime")).toLongLong();
        calendar->setSelectedDate(QDateTime::fromSecsSinceEpoch(time).date());
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Activating a day, by double click or Enter, accepts at once, the same as pressing OK.
    connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(calendar);
    layout->addWidget(buttons);
    // The dialog lives on the stack, so the calendar is read before it goes out of scope.
    if (dialog.exec() == QDialog::Accepted)
        jumpToDate(calendar->selectedDate());
}

// rowForDay may throw DatabaseError. The error is shown as a warning and the selection stays where
// it was; a result of -1 also leaves it unchanged.
void TForm1::jumpToDate(QDate day) {
    int row = -1;
    try {
        row = m_browser->rowForDay(day);
    } catch (const DatabaseError& error) {
        m_context.dialogs.warning(this, error.message());
        return;
    }
    if (row >= 0)
        messageGrid()->focusRow(row);
}

namespace {
// What the search index knows the row by, read before the row goes.
struct DeletedRow {
    QString chatHash;
    qint64 localId = -1;
};
// An out-of-range row, such as -1 with nothing selected, yields an empty hash and localId -1.
DeletedRow deletedRow(ChatBrowser& browser, int row) {
    MessageModel& messages = browser.messages();
    if (row < 0 || row >= messages.rowCount())
        return {};
    return {messages.statement().chatHash, messages.field(row, QStringLiteral("MesLocalID")).toLongLong()};
}
}  // namespace

// The search index is told only when the delete reports success and a worker exists, meaning the
// search window was opened for this account.
void TForm1::N3Click() {
    const int row = messageGrid()->currentRow();
    const DeletedRow deleted = deletedRow(*m_browser, row);
    if (m_messageActions->deleteMessage(row) && m_searchWorker)
        m_searchWorker->removeMessage(deleted.chatHash, deleted.localId);
}

void TForm1::cxGridDBTableView1KeyUp(int key) {
    const int row = messageGrid()->currentRow();
    // The row is captured before keyReleased, which may delete it. Its result decides the index
    // update, as in N3Click.
    const DeletedRow deleted = deletedRow(*m_browser, row);
    if (m_messageActions->keyReleased(key, row, m_cxBarEditItem3->isChecked()) && m_searchWorker)
        m_searchWorker->removeMessage(deleted.chatHash, deleted.localId);
}

void TForm1::openSearchWindow() {
    if (!m_store.isOpen()) {
        m_context.dialogs.warning(this, QStringLiteral("请先读取该用户记录"));
        return;
    }
    // Only one search window exists at a time; a second request just brings the existing one
    // forward.
    if (m_searchWindow) {
        m_searchWindow->raise();
        m_searchWindow->activateWindow();
        return;
    }
    // The worker outlives closings of the window and is built at most once per open account.
    if (!m_searchWorker)
        m_searchWorker = std::make_unique<SearchWorker>(m_accountPath);
    // The map goes from "UsrName" to "NickName0". If a user name repeats, QHash::insert keeps the
    // later row's nick name.
    QHash<QString, QString> names;
    for (int row = 0; row < m_friendModel->rowCount(); ++row)
        names.insert(m_friendModel->value(row, QStringLiteral("UsrName")).toString(),
                     m_friendModel->value(row, QStringLiteral("NickName0")).toString());
    // Not modal: the hits open in this window while the search stays at hand.
    auto* window = new SearchWindow(*m_searchWorker, std::move(names), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_searchWindow = window;
    connect(window, &SearchWindow::openHit, this, &TForm1::openSearchHit);
    window->show();
    window->raise();
    window->activateWindow();
}

void TForm1::openSearchHit(const QString& chatUserName, const QString& chatHash, qint64 localId) {
    int friendRow = -1;
    // This is a linear scan that stops at the first row whose "UsrName" matches.
    for (int row = 0; row < m_friendModel->rowCount() && friendRow < 0; ++row) {
        if (m_friendModel->value(row, QStringLiteral("UsrName")).toString() == chatUserName)
            friendRow = row;
    }
    if (friendRow >= 0) {
        // Selecting the row and running serh0 loads the profile header and the whole chat, just as
        // choosing the friend by hand would.
        m_cxGrid1->setCurrentIndex(m_friendModel->index(friendRow, 0));
        serh0();
    } else {
        // A chat the friend list does not name.
        m_browser->loadChat(chatHash);
        m_Label1->setText(m_browser->countText());
    }
    // The grid now holds a full chat, not a search result, whichever branch loaded it.
    setFilteredView(false);
    // The id is matched as text, so localId 42 looks for the string "42" in MesLocalID.
    const int row =
        m_browser->messages().findFirstRow(QStringLiteral("MesLocalID"), QString::number(localId));
    if (row >= 0)
        messageGrid()->focusRow(row);
    // This brings the main window in front of the search window that sent the hit.
    raise();
    activateWindow();
}

void TForm1::cxBarEditItem3PropertiesEditValueChanged() {
    messageGrid()->setDeleteMode(m_cxBarEditItem3->isChecked());
}

void TForm1::N2Click() {
    const int row = currentFriendRow();
    // With no store open, deleteFriend gets a null database, along with whether the list has rows.
    // With an empty list, row is -1.
    const bool reload = m_messageActions->deleteFriend(
        m_store.isOpen() ? &m_store.database() : nullptr, m_friendModel->rowCount() > 0,
        m_friendModel->value(row, QStringLiteral("UsrName")).toString(),
        m_friendModel->value(row, QStringLiteral("NickName0")).toString());
    // The friend list is reloaded without recomputing last-chat times, and only when deleteFriend
    // asks for it.
    if (reload)
        LoadWXlist(false);
}

TForm1::~TForm1() = default;
