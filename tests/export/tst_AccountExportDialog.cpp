/*
 * Tests the account export dialog against one generated account store. initTestCase builds a
 * record folder with three chats (Ann, a group, and a big chat of kBigChat generated messages) and
 * a settings file, and one AppContext ties them to ScriptedDialogs, which answers message boxes
 * and folder pickers. Every test builds a fresh dialog over that store, and init clears the
 * scripted dialogs so a test reads only its own boxes. Export tests write into a fresh folder
 * numbered by m_run, drive the dialog through its buttons, and wait for exportFinished before
 * checking the final box, the buttons and the files on disk.
 */
#include "ScriptedDialogs.h"

#include "ArchiveReader.h"
#include "FolderSnapshot.h"
#include "RecordFixture.h"
#include "base/IniSettings.h"
#include "export/AccountExportDialog.h"
#include "export/ExportManifest.h"
#include "store/StoreLayout.h"
#include "uikit/AppContext.h"
#include "uikit/OptionalDateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef");
constexpr qint64 kT0 = 1700000000;
// Message count of the big chat. It shows in its list label and in the final total, where kBigChat
// + 9 adds Ann's 5 and the group's 4.
constexpr qint64 kBigChat = 120000;

// Builds a contact with a chat table of `messages` text messages, one minute apart from start,
// with des alternating 0, 1, 0. Each reads "<nick> <i>", so Ann's last of 5 is "Ann 4", which the
// cancel test looks for.
fixture::Contact chat(const QString& userName, const QString& nick, int messages, qint64 start) {
    fixture::Contact contact;
    contact.userName = userName;
    contact.nickName = nick;
    contact.hasChatTable = true;
    for (int i = 0; i < messages; ++i) {
        fixture::Message message;
        message.createTime = start + i * 60;
        message.des = i % 2;
        message.type = 1;
        message.message = QStringLiteral("%1 %2").arg(nick).arg(i);
        contact.messages.append(message);
    }
    return contact;
}

}  // namespace

class TestAccountExportDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_records;
    std::unique_ptr<IniSettings> m_settings;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<AppContext> m_context;
    // Numbers each export test's output folder (out1, out2, ...), so no export finds another
    // test's files.
    int m_run = 0;

    // The rows the dialog lists, in the friend list's order. The count is what the label shows,
    // for example "Big（120000 条）".
    QList<AccountExportDialog::ChatItem> items() const {
        return {{"wxid_ann", "Ann", 5}, {"family@chatroom", "家人", 4}, {"wxid_big", "Big", kBigChat}};
    }

    // Runs the dialog's export with the current settings until it reports, within a generous time.
    bool runToEnd(AccountExportDialog& dialog) {
        QSignalSpy finished(&dialog, &AccountExportDialog::exportFinished);
        dialog.startButton->click();
        // Fails the test instead of hanging if exportFinished does not come within two minutes.
        return finished.wait(120000);
    }

  private slots:
    void initTestCase() {
        // Set before any time is read, so results do not depend on the machine's zone.
        qputenv("TZ", "UTC");
        m_records = m_dir.filePath("records");
        const QString accountPath = StoreLayout::accountPath(m_records, kAccount);
        // The account's DB folder has to exist before the fixture writes the database into it.
        QDir().mkpath(accountPath + "DB");
        // The friend list puts the newest chat first: Ann, the group, then the big chat.
        fixture::createAccountDatabase(accountPath, {chat("wxid_ann", "Ann", 5, kT0 + 100000000),
                                                     chat("family@chatroom", "家人", 4, kT0 + 50000000),
                                                     chat("wxid_big", "Big", 0, kT0)});
        // Generated gaps spread the big chat over years: it starts long before the others.
        fixture::appendGeneratedMessages(StoreLayout::databasePath(accountPath), "wxid_big", kBigChat,
                                         200000000);
        m_settings = std::make_unique<IniSettings>(m_dir.filePath("settings.ini"));
        // init assigns a new ScriptedDialogs into m_dialogs rather than replacing the member, so
        // the object the context was given stays at the same address.
        m_context.reset(new AppContext{*m_settings, m_dialogs, nullptr, QString()});
    }

    void init() { m_dialogs = ScriptedDialogs(); }

    // Choice is the index in chatsBox: 0 all, 1 one-to-one, 2 groups, 3 the ticked ones. Big is
    // unticked in the test, so only "ticked" leaves out wxid_big.
    void chatChoice_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all") << 0 << QStringList{"wxid_ann", "family@chatroom", "wxid_big"};
        QTest::newRow("one-to-one") << 1 << QStringList{"wxid_ann", "wxid_big"};
        QTest::newRow("groups") << 2 << QStringList{"family@chatroom"};
        QTest::newRow("ticked") << 3 << QStringList{"wxid_ann", "family@chatroom"};
    }

    void chatChoice() {
        QFETCH(int, choice);
        QFETCH(QStringList, expected);
        AccountExportDialog dialog(*m_context, m_records, kAccount, items());
        QCOMPARE(dialog.chatList->count(), 3);
        QCOMPARE(dialog.chatList->item(2)->text(), QString("Big（%1 条）").arg(kBigChat));
        // Unticking Big shows that ticks count only for choice 3. "all" and "one-to-one" still
        // include wxid_big.
        dialog.chatList->item(2)->setCheckState(Qt::Unchecked);
        dialog.chatsBox->setCurrentIndex(choice);
        // The list is for ticking only when "自选" is chosen.
        QCOMPARE(dialog.chatList->isEnabled(), choice == 3);
        QCOMPARE(dialog.chosenChats(), expected);
    }

    // Each of the three refusals is checked in turn: no folder, a start date after the end date,
    // and no ticked chat. None of them may create the target folder.
    void incompleteSettingsAreRefused() {
        AccountExportDialog dialog(*m_context, m_records, kAccount, items());
        QVERIFY(!dialog.startExport());
        QCOMPARE(m_dialogs.boxes.last().text, "请选择导出到哪个文件夹");
        dialog.folderEdit->setText(m_dir.filePath("never"));
        dialog.fromDate->setOptionalDate(QDate(2024, 5, 2));
        dialog.toDate->setOptionalDate(QDate(2024, 5, 1));
        QVERIFY(!dialog.startExport());
        QCOMPARE(m_dialogs.boxes.last().text, "开始日期晚于结束日期");
        // Leaves the range open so the next refusal can only be about the chats.
        dialog.toDate->clearDate();
        dialog.chatsBox->setCurrentIndex(3);
        for (int row = 0; row < dialog.chatList->count(); ++row)
            dialog.chatList->item(row)->setCheckState(Qt::Unchecked);
        QVERIFY(!dialog.startExport());
        QCOMPARE(m_dialogs.boxes.last().text, "没有选择要导出的聊天");
        QVERIFY(!QFileInfo::exists(m_dir.filePath("never")));
    }

    // The export runs off the window's thread, reports chats, messages and the current chat, and
    // ends with the folder complete.
    void exportRunsOffTheWindowThread() {
        const QString folder = m_dir.filePath(QStringLiteral("out%1").arg(++m_run));
        AccountExportDialog dialog(*m_context, m_records, kAccount, items());
        dialog.show();
        // The scripted picker answers the browse button with this folder. The edit may show it
        // with native separators, hence fromNativeSeparators.
        m_dialogs.folderAnswers = {folder};
        dialog.browseButton->click();
        QCOMPARE(QDir::fromNativeSeparators(dialog.folderEdit->text()), folder);
        dialog.formatBox->setCurrentIndex(1);  // JSON
        QList<bool> offThread;
        QStringList shown;
        // With a direct connection the lambda runs on the thread that emits progressed, so it
        // records whether that is the window's thread.
        connect(
            &dialog.job(), &AccountExportJob::progressed, &dialog,
            [&offThread](int, int, qint64, qint64, const QString&) {
                offThread.append(QThread::currentThread() != qApp->thread());
            },
            Qt::DirectConnection);
        // An automatic connection across threads is queued, so this lambda runs on the window's
        // thread and reads the label as it stands then.
        connect(&dialog.job(), &AccountExportJob::progressed, &dialog,
                [&shown, &dialog](int, int, qint64, qint64, const QString&) {
                    shown << dialog.statusLabel->text();
                });
        QVERIFY(runToEnd(dialog));
        QVERIFY(!offThread.isEmpty());
        QVERIFY(!offThread.contains(false));
        QVERIFY(!shown.isEmpty());
        QVERIFY2(shown.last().startsWith("聊天 ") && shown.last().contains("当前："),
                 qPrintable(shown.last()));
        // 3 chats and kBigChat + 9 messages, for example 120009 with kBigChat at 120000.
        QCOMPARE(m_dialogs.boxes.last().text, QString("导出完成：3 个聊天，%1 条消息。").arg(kBigChat + 9));
        QVERIFY(dialog.startButton->isEnabled());
        QVERIFY(!dialog.cancelButton->isEnabled());
        QCOMPARE(JsonArchive::read(folder + "/index.json").chats().size(), 3);

        // Again with "只导出新消息" and another format: refused, and the box says why.
        dialog.formatBox->setCurrentIndex(2);
        // Same folder as the first export but a different format and the update option. The export
        // still finishes, with a box that refuses it.
        dialog.updateBox->setChecked(true);
        QVERIFY(runToEnd(dialog));
        QVERIFY2(m_dialogs.boxes.last().text.contains("请选择相同的格式和选项"),
                 qPrintable(m_dialogs.boxes.last().text));
    }

    // Cancel while the big chat is written: the chats before it stay whole, nothing half-written
    // is left, and the manifest lists only what was written.
    void cancelKeepsTheChatsWritten() {
        const QString folder = m_dir.filePath(QStringLiteral("out%1").arg(++m_run));
        AccountExportDialog dialog(*m_context, m_records, kAccount, items());
        dialog.show();
        dialog.folderEdit->setText(folder);
        dialog.formatBox->setCurrentIndex(2);  // TXT
        // Cancels once two chats are done and the big one is current. The enabled check limits
        // clicks to while cancelling is still offered.
        connect(&dialog.job(), &AccountExportJob::progressed, &dialog,
                [&dialog](int chatsDone, int, qint64, qint64, const QString& current) {
                    if (chatsDone == 2 && current == "Big" && dialog.cancelButton->isEnabled())
                        dialog.cancelButton->click();
                });
        QVERIFY(runToEnd(dialog));
        QVERIFY2(m_dialogs.boxes.last().text.startsWith("导出已取消。已写完的 2 个聊天"),
                 qPrintable(m_dialogs.boxes.last().text));
        QStringList files;
        for (const QString& path : FolderSnapshot::paths(folder))
            files << QFileInfo(path).fileName();
        files.sort();
        // Only the two finished chats, the index page and the manifest are left. There is no
        // wxid_big.txt and no partial file.
        QCOMPARE(files, (QStringList{"family@chatroom.txt", "index.html", ExportManifest::fileName(),
                                     "wxid_ann.txt"}));
        // Ann's last message is in her file, so it was written whole.
        QVERIFY(QString::fromUtf8(fixture::readBytes(folder + "/wxid_ann.txt")).contains("Ann 4"));
        ExportManifest manifest;
        QVERIFY(manifest.read(folder));
        QCOMPARE(manifest.chats.keys().size(), 2);
        QVERIFY(!manifest.chats.contains("wxid_big"));
    }
};

QTEST_MAIN(TestAccountExportDialog)
#include "tst_AccountExportDialog.moc"
