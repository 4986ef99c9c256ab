/*
 * Checks MessageActions, which opens, shows in context and deletes messages of a ChatBrowser, and
 * deletes friends. Fixture builds an eight-row chat with two friends, loads it, and records each
 * hook MessageActions calls: full loads, text windows, picture indexes and voice paths.
 * ScriptedDialogs records every message box and supplies scripted answers. Each test uses a fresh
 * Fixture, runs searches and actions, then checks the database, the browser's rows and count text,
 * the DeleteRefreshList setting and the boxes shown.
 */
#include "ChatDb.h"
#include "ScriptedDialogs.h"

#include "base/IniSettings.h"
#include "browse/ChatBrowser.h"
#include "browse/MessageActions.h"
#include "store/StoreLayout.h"

#include <QDateTime>
#include <QDir>
#include <QTest>

using namespace MessageQuery;

namespace {
constexpr qint64 kT0 = 1370700309;
const QString kUser = "wxid_friend";

// Fields in order: CreateTime, Des, Type, Message, MesLocalID and MesSvrID; rows 0, 1 and 7 share
// MesSvrID 0.
QList<ChatRow> chatRows() {
    return {
        {kT0 + 0, 0, 1, "hello", 1, 0},        {kT0 + 10, 1, 47, "<emoji/>", 2, 0},
        {kT0 + 20, 1, 50, "<call/>", 3, 30},   {kT0 + 30, 0, 10000, "joined", 4, 40},
        {kT0 + 40, 1, 3, "<img/>", 5, 50},     {kT0 + 50, 1, 34, "<voice/>", 6, 60},
        {kT0 + 60, 0, 34, "<voice2/>", 7, 70}, {kT0 + 70, 1, 1, "hello again", 8, 0},
    };
}
}  // namespace

// A main window stand-in: what the actions call back into, recorded.
class Fixture {
  public:
    // settings is built from chat.folder(), which works because chat is declared before settings.
    Fixture() : settings(chat.folder() + "/VeskWX.Dat") {
        hash = chat.addChat(kUser, chatRows());
        chat.addFriend(kUser, "小明");
        chat.addFriend("wxid_other", "其他");
        browser.setDatabase(&chat.db);
        accountPath = chat.folder() + "/account/";
        MessageActions::Hooks hooks;
        // Each full load is counted and reloads the whole chat, as a context command needs.
        hooks.fullLoad = [this] {
            ++fullLoads;
            browser.loadChat(hash);
        };
        hooks.openTextWindow = [this](const QString& text) { texts << text; };
        hooks.openPictureViewer = [this](int index) { pictures << index; };
        hooks.openVoicePlayer = [this](const QString& path) { voices << path; };
        hooks.accountPath = [this] { return accountPath; };
        hooks.chatHash = [this] { return hash; };
        actions = std::make_unique<MessageActions>(browser, dialogs, settings, nullptr, hooks);
        // The full chat is loaded up front, so tests start from an unfiltered view.
        browser.loadChat(hash);
    }

    void writeVoice(const QString& localId) {
        // Writes a voice file where StoreLayout places it; openByType expects accountPath +
        // "Audio/<hash>/6.aud".
        const QString path = StoreLayout::voicePath(accountPath, hash, localId);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("frames");
    }

    ChatDb chat;
    IniSettings settings;
    ScriptedDialogs dialogs;
    ChatBrowser browser;
    QString hash;
    QString accountPath;
    std::unique_ptr<MessageActions> actions;
    int fullLoads = 0;
    QStringList texts;
    QList<int> pictures;
    QStringList voices;
};

class TestMessageActions : public QObject {
    Q_OBJECT
  private slots:
    void openByType();
    void missingVoiceOpensNothing();
    void pictureInAStaleList();
    void contextWithoutSearch();
    void contextFindsFirstSharedServerId();
    void deleteByMenu();
    void deleteByKey_data();
    void deleteByKey();
    void deleteOnEmptyResult();
    void deleteFailure();
    void deletedPictureStaysListed();
    void friendDelete_data();
    void friendDelete();
    void friendDeleteOnEmptyList();
};

void TestMessageActions::openByType() {
    Fixture f;
    f.writeVoice("6");
    for (int row = 0; row < 6; ++row)
        f.actions->openMessage(row);
    // Emoji and video call show their stored text, a notice has no "@".
    QCOMPARE(f.texts, QStringList({"hello", "<emoji/>", "<call/>", "joined"}));
    // Row 4 is the only picture, so it is index 0 in the picture list.
    QCOMPARE(f.pictures, QList<int>{0});
    QCOMPARE(f.voices, QStringList{f.accountPath + "Audio/" + f.hash + "/6.aud"});
    QVERIFY(f.dialogs.boxes.isEmpty());
}

void TestMessageActions::missingVoiceOpensNothing() {
    Fixture f;
    // Row 6 is the voice with MesLocalID 7, for which no file was written.
    f.actions->openMessage(6);
    QVERIFY(f.voices.isEmpty());
    QCOMPARE(f.dialogs.boxes.size(), 1);
    QCOMPARE(f.dialogs.lastCaption(), "警告");
    QCOMPARE(f.dialogs.lastText(), "该条语音丢失，请尝试重新导出！");
    QCOMPARE(f.dialogs.boxes.last().icon, Dialogs::Icon::Warning);
}

void TestMessageActions::pictureInAStaleList() {
    Fixture f;
    // Pictures newest first, then a search for voice keeps that list; a picture row found by a
    // later full load is looked up in it.
    f.chat.db.exec("insert into Chat_" + f.hash +
                   " (MesLocalID, MesSvrID, CreateTime, Message, Type, Des) values "
                   "(9, 90, " +
                   QString::number(kT0 + 80) + ", '<img2/>', 3, 0)");
    // Newest first, the picture list is MesLocalID 9 then 5.
    QVERIFY(f.browser.search(" 1=1", " 1=1", f.hash, orderClause(true), "", "全部", "全部"));
    QCOMPARE(f.browser.pictures().rowCount(), 2);
    // With 9 rows newest first, row 9 - 1 - 4 = 4 holds MesLocalID 5, which is index 1 in the
    // picture list.
    f.actions->openMessage(f.browser.messages().rowCount() - 1 - 4);  // the older picture, MesLocalID 5
    QCOMPARE(f.pictures, QList<int>{1});
}

void TestMessageActions::deletedPictureStaysListed() {
    Fixture f;
    // The picture list has read none of its rows yet when the picture message goes.
    PictureListModel& pictures = f.browser.pictures();
    QVERIFY(!pictures.isRowCached(0));
    // Row 4 is the only picture.
    QVERIFY(f.actions->deleteMessage(4));
    QCOMPARE(f.chat.scalar("select count(*) from Chat_" + f.hash + " where type=3"), 0);
    // The list keeps its row count and values after the row is deleted from the table.
    QCOMPARE(pictures.rowCount(), 1);
    QCOMPARE(pictures.value(0, PictureListModel::LocalId).toString(), "5");
    QCOMPARE(pictures.value(0, PictureListModel::ServerId).toString(), "50");
    QCOMPARE(pictures.value(0, PictureListModel::Time).toString(),
             QDateTime::fromSecsSinceEpoch(kT0 + 40).toString("yyyy-MM-dd HH:mm:ss"));
    // Reading it again after the cache let go of everything still finds it.
    pictures.setCacheCapacity(0);
    pictures.fetchRows(0, 0);
    QCOMPARE(pictures.value(0, PictureListModel::LocalId).toString(), "5");
    // A rebuilt list no longer has it.
    QVERIFY(f.browser.loadChat(f.hash));
    QCOMPARE(pictures.rowCount(), 0);
}

void TestMessageActions::contextWithoutSearch() {
    Fixture f;
    // With no filtered search, showContext returns -1, warns, and makes no full load.
    QCOMPARE(f.actions->showContext(0), -1);
    QCOMPARE(f.dialogs.lastText(), "当前没有记录或者已经在上下文中");
    QCOMPARE(f.dialogs.lastCaption(), "警告");
    QCOMPARE(f.fullLoads, 0);

    // After a context command the same holds until the next filtered search.
    QVERIFY(f.browser.search(" des=1", " 1=1", f.hash, orderClause(false), "", "对方", "全部"));
    // A filtered search makes context possible once, and the full load it does ends the filtered
    // view.
    QVERIFY(f.actions->showContext(0) >= 0);
    QVERIFY(!f.browser.filteredView());
    QCOMPARE(f.actions->showContext(0), -1);
    QCOMPARE(f.dialogs.boxes.size(), 2);

    // A filtered search with no rows.
    QVERIFY(f.browser.search(" des=1", " 1=1", f.hash, orderClause(false), "nothing", "对方", "全部"));
    QCOMPARE(f.actions->showContext(0), -1);
    QCOMPARE(f.dialogs.boxes.size(), 3);
}

void TestMessageActions::contextFindsFirstSharedServerId() {
    Fixture f;
    // The conditions are built the same way the search box builds them.
    const SearchConditions c = searchConditions("全部", "全部", "again", true);
    QVERIFY(f.browser.search(c.sender, c.type, f.hash, c.order, "again", "全部", "全部"));
    QCOMPARE(f.browser.messages().rowCount(), 1);
    // "hello again" shares MesSvrID 0 with the first two messages: the first of the chat wins.
    QCOMPARE(f.actions->showContext(0), 0);
    QCOMPARE(f.fullLoads, 1);
    QCOMPARE(f.browser.messages().rowCount(), 8);
    QVERIFY(!f.browser.filteredView());

    QVERIFY(f.browser.search(" des=0", " type=34", f.hash, orderClause(false), "", "我", "语音"));
    // The only own voice is MesLocalID 7, which is row 6 of the full chat.
    QCOMPARE(f.actions->showContext(0), 6);
    QCOMPARE(f.browser.countText(), "共 8 条");
}

void TestMessageActions::deleteByMenu() {
    Fixture f;
    QVERIFY(!f.settings.readBool("Global", "DeleteRefreshList", false));
    // Row 2 is MesLocalID 3.
    QVERIFY(f.actions->deleteMessage(2));
    QCOMPARE(f.chat.scalar("select count(*) from Chat_" + f.hash), 7);
    QCOMPARE(f.chat.scalar("select count(*) from Chat_" + f.hash + " where MesLocalID=3"), 0);
    // The row leaves the list without a reload, while the count text still says 8.
    QCOMPARE(f.browser.messages().rowCount(), 7);
    QCOMPARE(f.browser.countText(), "共 8 条");
    // A successful delete sets DeleteRefreshList.
    QVERIFY(f.settings.readBool("Global", "DeleteRefreshList", false));
    QVERIFY(f.dialogs.boxes.isEmpty());
}

void TestMessageActions::deleteByKey_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("deleteMode");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Delete, mode on") << int(Qt::Key_Delete) << true << true;
    QTest::newRow("Delete, mode off") << int(Qt::Key_Delete) << false << false;
    QTest::newRow("other key, mode on") << int(Qt::Key_Backspace) << true << false;
}

void TestMessageActions::deleteByKey() {
    QFETCH(int, key);
    QFETCH(bool, deleteMode);
    QFETCH(bool, deleted);
    Fixture f;
    // Also in a search result.
    QVERIFY(f.browser.search(" 1=1", " type=1", f.hash, orderClause(false), "hello", "全部", "全部"));
    // Only Delete with delete mode on removes the row; the count text stays at the search's 2
    // either way.
    QCOMPARE(f.actions->keyReleased(key, 1, deleteMode), deleted);
    QCOMPARE(f.chat.scalar("select count(*) from Chat_" + f.hash + " where MesLocalID=8"), deleted ? 0 : 1);
    QCOMPARE(f.browser.messages().rowCount(), deleted ? 1 : 2);
    QCOMPARE(f.browser.countText(), "共 2 条");
    QVERIFY(f.dialogs.boxes.isEmpty());
    QCOMPARE(f.settings.readBool("Global", "DeleteRefreshList", false), deleted);
}

void TestMessageActions::deleteOnEmptyResult() {
    Fixture f;
    QVERIFY(f.browser.search(" 1=1", " type=1", f.hash, orderClause(false), "nothing", "全部", "全部"));
    // A key release on an empty result does nothing and shows no box, while the menu path below
    // warns.
    QVERIFY(!f.actions->keyReleased(Qt::Key_Delete, 0, true));
    QVERIFY(f.dialogs.boxes.isEmpty());
    QVERIFY(!f.actions->deleteMessage(0));
    QCOMPARE(f.dialogs.lastText(), "没什么东西可以删除");
    QCOMPARE(f.dialogs.lastCaption(), "警告");
}

void TestMessageActions::deleteFailure() {
    Fixture f;
    // The trigger makes every delete on the chat table fail with the message "locked".
    f.chat.db.exec("create trigger keep before delete on Chat_" + f.hash +
                   " begin select raise(abort, 'locked'); end");
    QVERIFY(!f.actions->deleteMessage(0));
    QCOMPARE(f.dialogs.lastCaption(), "错误");
    // The database's message follows the fixed text after "\r".
    QCOMPARE(f.dialogs.lastText(), "删除失败！请确定该数据只打开了一个副本，以下为详细信息\rlocked");
    QCOMPARE(f.dialogs.boxes.last().icon, Dialogs::Icon::Error);
    // After a failed delete, the rows and the setting are unchanged.
    QCOMPARE(f.browser.messages().rowCount(), 8);
    QVERIFY(!f.settings.readBool("Global", "DeleteRefreshList", false));
}

void TestMessageActions::friendDelete_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("cancelled") << int(Dialogs::Answer::Cancel) << false;
    QTest::newRow("confirmed") << int(Dialogs::Answer::Ok) << true;
}

void TestMessageActions::friendDelete() {
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    Fixture f;
    // The scripted answer is given to the confirmation box.
    f.dialogs.answers << Dialogs::Answer(answer);
    QCOMPARE(f.actions->deleteFriend(&f.chat.db, true, kUser, "小明"), deleted);
    QCOMPARE(f.dialogs.boxes.size(), 1);
    QCOMPARE(f.dialogs.lastText(), "您确定要删除“小明”的记录吗？");
    QCOMPARE(f.dialogs.lastCaption(), "警告");
    QCOMPARE(f.dialogs.boxes.last().buttons, Dialogs::Buttons::OkCancel);
    // Only the friend's Friend row goes; Friend_Ext and the chat table keep all their rows in both
    // cases.
    QCOMPARE(f.chat.scalar("select count(*) from Friend where UsrName='" + kUser + "'"), deleted ? 0 : 1);
    QCOMPARE(f.chat.scalar("select count(*) from Friend"), deleted ? 1 : 2);
    QCOMPARE(f.chat.scalar("select count(*) from Friend_Ext"), 2);
    QCOMPARE(f.chat.scalar("select count(*) from Chat_" + f.hash), 8);
}

void TestMessageActions::friendDeleteOnEmptyList() {
    Fixture f;
    // With false and empty names, only a warning is shown and no confirmation is asked.
    QVERIFY(!f.actions->deleteFriend(&f.chat.db, false, QString(), QString()));
    QCOMPARE(f.dialogs.lastText(), "没有东西可以删除！");
    QCOMPARE(f.dialogs.boxes.size(), 1);
}

QTEST_MAIN(TestMessageActions)
#include "tst_MessageActions.moc"
