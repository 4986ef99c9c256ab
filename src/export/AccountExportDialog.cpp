/*
 * Builds the account-wide export dialog, turns its settings into an AccountExportJob::Setup and
 * shows the job's progress and outcome. startExport checks the folder, the chosen chats and the
 * date range before handing them to the job, and setRunning locks the controls until done runs on
 * the job's finished signal. showProgress scales message counts onto a 0–1000 bar. Closing the
 * window cancels a running job and waits for it. openAccountExport lists the account's chats that
 * have messages and keeps at most one dialog per slot.
 */
#include "export/AccountExportDialog.h"

#include "base/Dialogs.h"
#include "base/UserError.h"
#include "browse/MessageRowText.h"
#include "store/Database.h"
#include "uikit/AppContext.h"
#include "uikit/OptionalDateEdit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The format items and what each exports.
struct FormatItem {
    // Held as a UTF-16 literal, which QString::fromUtf16 turns into the combo item text in the
    // constructor.
    const char16_t* caption;
    ChatExport::Format format;
};
// The order matters: formatBox gets one item per entry in this order, and startExport picks the
// entry by the combo's current index, so the two must stay in step.
constexpr FormatItem kFormats[] = {
    {u"分页网页（含图片和语音）", ChatExport::Format::Pages},
    {u"JSON", ChatExport::Format::Json},
    {u"TXT 纯文本", ChatExport::Format::Txt},
    {u"Excel 表格 (.xlsx)", ChatExport::Format::Xlsx},
};

// Matches the four rows added to chatsBox, in the same order; chosenChats, setRunning and the
// currentIndexChanged connection compare currentIndex against these values.
enum ChatChoice { AllChats, OneToOne, Groups, Chosen };

}  // namespace

AccountExportDialog::AccountExportDialog(AppContext& context, QString recordFolder, QString accountCode,
                                         QList<ChatItem> chats, QWidget* parent)
    : QDialog(parent),
      m_context(context),
      m_recordFolder(std::move(recordFolder)),
      m_accountCode(std::move(accountCode)),
      m_chats(std::move(chats)) {
    setObjectName(QStringLiteral("AccountExportDialog"));
    setWindowTitle(QStringLiteral("导出全部聊天"));

    folderEdit = new QLineEdit(this);
    folderEdit->setObjectName(QStringLiteral("folderEdit"));
    browseButton = new QPushButton(QStringLiteral("…"), this);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    formatBox = new QComboBox(this);
    formatBox->setObjectName(QStringLiteral("formatBox"));
    for (const FormatItem& item : kFormats)
        formatBox->addItem(QString::fromUtf16(item.caption));
    chatsBox = new QComboBox(this);
    chatsBox->setObjectName(QStringLiteral("chatsBox"));
    chatsBox->addItems(
        {QStringLiteral("全部聊天"), QStringLiteral("单聊"), QStringLiteral("群聊"), QStringLiteral("自选")});
    chatList = new QListWidget(this);
    chatList->setObjectName(QStringLiteral("chatList"));
    // One checkable row per chat, all ticked at first. The user name is stored under Qt::UserRole,
    // where chosenChats reads it back. The text shows the display name, or the user name when that
    // is empty, with the message count.
    for (const ChatItem& chat : std::as_const(m_chats)) {
        auto* item =
            new QListWidgetItem(QStringLiteral("%1（%2 条）")
                                    .arg(chat.displayName.isEmpty() ? chat.userName : chat.displayName)
                                    .arg(chat.messages),
                                chatList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setData(Qt::UserRole, chat.userName);
        item->setToolTip(chat.userName);
    }
    // The list only matters in the Chosen mode; the currentIndexChanged connection below enables
    // it then.
    chatList->setEnabled(false);
    fromDate = new OptionalDateEdit(this);
    fromDate->setObjectName(QStringLiteral("fromDate"));
    toDate = new OptionalDateEdit(this);
    toDate->setObjectName(QStringLiteral("toDate"));
    updateBox = new QCheckBox(QStringLiteral("只导出新消息"), this);
    updateBox->setObjectName(QStringLiteral("updateBox"));
    updateBox->setToolTip(
        QStringLiteral("更新这个文件夹里以前的导出：只加入比上次导出更新的消息，已导出的内容保持不变"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // With range 0..1 and value 0 the bar is empty until an export starts. startExport switches it
    // to 0..0, a busy bar, and showProgress switches it to 0..1000.
    progressBar->setRange(0, 1);
    progressBar->setValue(0);
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);
    startButton = new QPushButton(QStringLiteral("开始导出"), this);
    startButton->setObjectName(QStringLiteral("startButton"));
    cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setEnabled(false);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderEdit, 1);
    folderRow->addWidget(browseButton);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("从"), this));
    dateRow->addWidget(fromDate);
    dateRow->addWidget(new QLabel(QStringLiteral("到"), this));
    dateRow->addWidget(toDate);
    dateRow->addStretch(1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("导出到文件夹"), folderRow);
    form->addRow(QStringLiteral("格式"), formatBox);
    form->addRow(QStringLiteral("聊天"), chatsBox);
    form->addRow(QString(), chatList);
    form->addRow(QStringLiteral("日期"), dateRow);
    form->addRow(QString(), updateBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(startButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(progressBar);
    layout->addWidget(statusLabel);
    layout->addLayout(buttons);
    resize(520, 560);

    connect(browseButton, &QPushButton::clicked, this, &AccountExportDialog::browse);
    connect(chatsBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { chatList->setEnabled(index == Chosen); });
    connect(startButton, &QPushButton::clicked, this, &AccountExportDialog::startExport);
    connect(cancelButton, &QPushButton::clicked, this, &AccountExportDialog::cancelExport);
    connect(&m_job, &AccountExportJob::progressed, this, &AccountExportDialog::showProgress);
    connect(&m_job, &AccountExportJob::finished, this, &AccountExportDialog::done);
}

AccountExportDialog::~AccountExportDialog() = default;

// An empty result leaves the field as it was. A chosen folder is shown with native separators,
// which startExport turns back with fromNativeSeparators.
void AccountExportDialog::browse() {
    const QString folder =
        m_context.dialogs.browseFolder(this, QStringLiteral("导出到文件夹"), folderEdit->text());
    if (!folder.isEmpty())
        folderEdit->setText(QDir::toNativeSeparators(folder));
}

// Walks the list rows rather than m_chats, so the tick state can be read. In AllChats every row
// counts. In OneToOne and Groups, isGroupUserName on the user name decides. Ticks count only in
// the Chosen mode, so rows unticked while in another mode are still exported there.
QStringList AccountExportDialog::chosenChats() const {
    QStringList users;
    const int choice = chatsBox->currentIndex();
    for (int row = 0; row < chatList->count(); ++row) {
        const QListWidgetItem* item = chatList->item(row);
        const QString user = item->data(Qt::UserRole).toString();
        const bool group = MessageRowText::isGroupUserName(user);
        if (choice == AllChats || (choice == OneToOne && !group) || (choice == Groups && group) ||
            (choice == Chosen && item->checkState() == Qt::Checked))
            users.append(user);
    }
    return users;
}

// Returns false without starting when a job already runs or a check fails; each failed check shows
// its own warning. The controls are locked only after every check passes, so a refusal leaves the
// dialog editable.
bool AccountExportDialog::startExport() {
    if (m_job.isRunning())
        return false;
    const QString folder = folderEdit->text().trimmed();
    if (folder.isEmpty()) {
        m_context.dialogs.warning(this, QStringLiteral("请选择导出到哪个文件夹"));
        return false;
    }
    const QStringList users = chosenChats();
    if (users.isEmpty()) {
        m_context.dialogs.warning(this, QStringLiteral("没有选择要导出的聊天"));
        return false;
    }
    // isReversed is the only date check made here; the dates themselves go to the job unchanged.
    const DateRange dates(fromDate->optionalDate(), toDate->optionalDate());
    if (dates.isReversed()) {
        m_context.dialogs.warning(this, QStringLiteral("开始日期晚于结束日期"));
        return false;
    }
    AccountExportJob::Setup setup;
    setup.recordFolder = m_recordFolder;
    setup.accountCode = m_accountCode;
    setup.folder = QDir::fromNativeSeparators(folder);
    // The clamp keeps any index outside kFormats inside it. For example, -1 (no current item)
    // becomes 0, the pages format.
    setup.options.format =
        kFormats[std::clamp(formatBox->currentIndex(), 0, int(std::size(kFormats)) - 1)].format;
    setup.options.userNames = users;
    setup.options.update = updateBox->isChecked();
    setup.dates = dates;
    setRunning(true);
    statusLabel->setText(QStringLiteral("正在打开帐号…"));
    // A 0..0 range gives a busy bar until the first progressed signal sets a real range.
    progressBar->setRange(0, 0);
    // Started together with the job, because showProgress measures the elapsed time for the
    // time-left estimate.
    m_elapsed.start();
    m_job.start(setup);
    return true;
}

// Only asks the job to stop; the dialog stays locked until done runs on the finished signal.
// Disabling the cancel button keeps a second request from being made.
void AccountExportDialog::cancelExport() {
    if (!m_job.isRunning())
        return;
    m_job.cancel();
    cancelButton->setEnabled(false);
    statusLabel->setText(QStringLiteral("正在取消，当前聊天写完前的内容会保留…"));
}

// The controls are enabled only while idle. The chat list also needs the Chosen mode, the same
// rule as the constructor's currentIndexChanged connection.
void AccountExportDialog::setRunning(bool running) {
    startButton->setEnabled(!running);
    cancelButton->setEnabled(running);
    for (QWidget* control :
         {static_cast<QWidget*>(folderEdit), static_cast<QWidget*>(browseButton),
          static_cast<QWidget*>(formatBox), static_cast<QWidget*>(chatsBox), static_cast<QWidget*>(fromDate),
          static_cast<QWidget*>(toDate), static_cast<QWidget*>(updateBox)})
        control->setEnabled(!running);
    chatList->setEnabled(!running && chatsBox->currentIndex() == Chosen);
}

void AccountExportDialog::showProgress(int chatsDone, int chatsTotal, qint64 messagesDone,
                                       qint64 messagesTotal, const QString& currentChat) {
    // Signals that arrive once the job no longer runs are dropped, so they cannot overwrite the
    // text that done shows.
    if (!m_job.isRunning())
        return;
    // The bar counts messages, so a big chat moves it as much as it takes.
    const qint64 total = std::max<qint64>(1, messagesTotal);
    // Per mille of messages: for example, 2500 of 10000 gives 250 of 1000. total is at least 1, so
    // a zero total cannot divide by zero, and min caps the value at 1000 if done ever passes
    // total.
    progressBar->setRange(0, 1000);
    progressBar->setValue(int(std::min<qint64>(1000, messagesDone * 1000 / total)));
    QString text = QStringLiteral("聊天 %1 / %2，消息 %3 / %4\n当前：%5")
                       .arg(chatsDone)
                       .arg(chatsTotal)
                       .arg(messagesDone)
                       .arg(messagesTotal)
                       .arg(currentChat);
    // The estimate is appended only when timeLeftText can give one.
    const QString left = AccountExportJob::timeLeftText(m_elapsed.elapsed(), messagesDone, messagesTotal);
    if (!left.isEmpty())
        text += QStringLiteral("，剩余时间 ") + left;
    statusLabel->setText(text);
}

// Waits for the thread first, so the outcome is complete before it is read. An error gets an error
// box and skips the counts. Otherwise the bar is full, or empty on cancel, and the counts are
// followed by the notes, one per line. exportFinished is emitted on both paths.
void AccountExportDialog::done() {
    m_job.wait();
    setRunning(false);
    progressBar->setRange(0, 1);
    const AccountExportJob::Outcome& outcome = m_job.outcome();
    QString text;
    if (!outcome.error.isEmpty()) {
        progressBar->setValue(0);
        statusLabel->setText(outcome.error);
        m_context.dialogs.error(this, outcome.error);
        emit exportFinished();
        return;
    }
    progressBar->setValue(outcome.cancelled ? 0 : 1);
    text = outcome.cancelled
               ? QStringLiteral("导出已取消。已写完的 %1 个聊天（%2 条消息）保留在文件夹中。")
                     .arg(outcome.chats)
                     .arg(outcome.messages)
               : QStringLiteral("导出完成：%1 个聊天，%2 条消息。").arg(outcome.chats).arg(outcome.messages);
    if (!outcome.notes.isEmpty())
        text += QLatin1Char('\n') + outcome.notes.join(QLatin1Char('\n'));
    statusLabel->setText(text);
    // A warning box appears when any chat failed or there are notes; otherwise an information box
    // appears.
    if (outcome.failed > 0 || !outcome.notes.isEmpty())
        m_context.dialogs.warning(this, text);
    else
        m_context.dialogs.information(this, text);
    emit exportFinished();
}

// The wait keeps the job's thread from still writing when the window goes. Since openAccountExport
// sets WA_DeleteOnClose, the dialog and its job are deleted after this.
void AccountExportDialog::closeEvent(QCloseEvent* event) {
    // Closing while it runs cancels; the chats written stay whole.
    if (m_job.isRunning()) {
        m_job.cancel();
        m_job.wait();
    }
    QDialog::closeEvent(event);
}

// slot is a QPointer, so it turns null once a closed dialog is deleted, and the next call builds a
// new dialog. Nothing opens when the account cannot be read or has no chat with messages; each
// case shows its own box.
AccountExportDialog* openAccountExport(AppContext& context, QWidget* parent,
                                       QPointer<AccountExportDialog>& slot, const QString& recordFolder,
                                       const QString& accountCode) {
    if (slot) {
        slot->show();
        slot->raise();
        slot->activateWindow();
        return slot;
    }
    QList<AccountExportDialog::ChatItem> chats;
    try {
        ChatExport exporter(recordFolder, accountCode);
        // Only chats with at least one message are listed, in the order exporter.chats() gives.
        for (const ChatExport::Chat& chat : exporter.chats()) {
            if (chat.messages > 0)
                chats.append({chat.userName, chat.displayName, chat.messages});
        }
    } catch (const DatabaseError& error) {
        context.dialogs.error(parent, QStringLiteral("读取帐号失败"), error.message());
        return nullptr;
    } catch (const UserError& error) {
        context.dialogs.error(parent, error.message());
        return nullptr;
    }
    if (chats.isEmpty()) {
        context.dialogs.warning(parent, QStringLiteral("没有东西可以导出！"));
        return nullptr;
    }
    slot = new AccountExportDialog(context, recordFolder, accountCode, chats, parent);
    // Deletion on close is what clears slot for the next call.
    slot->setAttribute(Qt::WA_DeleteOnClose);
    slot->show();
    return slot;
}
